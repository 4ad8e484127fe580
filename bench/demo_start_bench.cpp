// Demo start: from starting the program's process to its first presented frame,
// headless. Each iteration starts the probe build of the demo (which ends itself right
// after the first frame) and waits for it; the figure is wall time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_rows.h"

extern char** environ;

namespace {

constexpr int kFirstFrameExitCode = 42;
// A start that takes longer than this has hung (a message box nobody can answer, say).
constexpr std::chrono::seconds kGiveUpAfter(20);

// A shell directory of its own, so a demo the developer has open is not found as the
// running instance (the probe would then quit at once), and a headless display.
std::vector<std::string> ProbeEnvironment() {
  static char directory[] = "/tmp/gravelux-start-bench-XXXXXX";
  static const bool made = [] {
    if (mkdtemp(directory) == nullptr) return false;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    });
    return true;
  }();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  if (made) env.push_back(std::string("XDG_RUNTIME_DIR=") + directory);
  env.push_back("SDL_VIDEODRIVER=dummy");
  return env;
}

void BM_DemoStartToFirstFrame(benchmark::State& state) {
  DeclareRow(state, {"Demo start to first frame", "median_ms", "median_ms<=150", "", ""});
  const std::vector<std::string> env = ProbeEnvironment();
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char probe[] = GRAVELUX_START_PROBE;
  char* argv[] = {probe, nullptr};

  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, probe, nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("the probe could not be started");
      return;
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        state.SkipWithError("the probe did not present a frame in time");
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kFirstFrameExitCode) {
      state.SkipWithError("the probe ended without presenting a frame");
      return;
    }
    state.SetIterationTime(elapsed.count());
    samples.push_back(elapsed.count() * 1e3);
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) state.counters["median_ms"] = samples[samples.size() / 2];
  CheckOutput(state, !samples.empty(), "no sample");
}
BENCHMARK(BM_DemoStartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

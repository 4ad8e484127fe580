// The real executable in several processes: a second start finds the first, brings it
// to the front, says so and exits 0; two starts at the same moment leave one running;
// without a display the demo says so and exits 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"

extern char** environ;

namespace {
// A demo started as a child that dies with the test, so neither a failed assertion nor
// a test killed on a timeout leaves it running. Its standard error is kept when asked
// for; its output goes nowhere. `unset` names environment variables it starts without.
struct Demo {
  explicit Demo(bool keepErrors = false, std::vector<std::string> unset = {}) {
    int errors[2] = {-1, -1};
    if (keepErrors && pipe(errors) != 0) return;
    pid = fork();
    if (pid != 0) {
      if (keepErrors) {
        close(errors[1]);
        errorOutput = errors[0];
      }
      return;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    dup2(keepErrors ? errors[1] : nowhere, 2);
    for (const std::string& name : unset) unsetenv(name.c_str());
    char* argv[] = {const_cast<char*>(GRAVELUX_EXE), nullptr};
    execve(GRAVELUX_EXE, argv, environ);
    _exit(127);
  }
  ~Demo() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (errorOutput >= 0) close(errorOutput);
  }
  // The exit code within the time (-2 for a death by signal), or -1 when still running.
  int WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
  }
  // Everything written to standard error (after the process ended).
  std::string Errors() {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(errorOutput, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
  }
  pid_t pid = -1;
  int errorOutput = -1;
};

// Looks for the demo's window the way another start does. The lookup holds the class
// until this process pumps its messages, so the wait pumps between lookups.
bool WaitForWindow(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (FindWindowW(WINDOW_CLASS_NAME, nullptr)) return true;
    MSG ignored;
    PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct SingleInstance : ::testing::Test {
  SingleInstance() {
    UsePrivateShellDirectory();
    wince_test::ShareWindowsAcrossProcesses(true);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  ~SingleInstance() override { wince_test::ShareWindowsAcrossProcesses(false); }
};

constexpr auto kStart = std::chrono::seconds(30);
}  // namespace

TEST_F(SingleInstance, SecondStartSaysSoAndExitsZeroAndTheFirstClosesWithZero) {
  Demo first;
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(WaitForWindow(kStart));

  Demo second(true);
  ASSERT_GT(second.pid, 0);
  EXPECT_EQ(second.WaitExit(kStart), 0);
  const std::string said = second.Errors();
  EXPECT_NE(said.find("already running on this display"), std::string::npos) << said;
  EXPECT_NE(said.find(std::to_string(first.pid)), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(first.WaitExit(std::chrono::milliseconds(0)), -1) << "the first runs on";

  // A termination request closes the window the normal way: exit code 0.
  kill(first.pid, SIGTERM);
  EXPECT_EQ(first.WaitExit(kStart), 0);
  EXPECT_EQ(FindWindowW(WINDOW_CLASS_NAME, nullptr), nullptr);
}

// Two starts at the same moment: the lookup of the one waits until the other's window
// exists, so exactly one runs on, every time.
TEST_F(SingleInstance, TwoStartsAtTheSameMomentLeaveOneRunning) {
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE(trial);
    Demo a, b;
    ASSERT_GT(a.pid, 0);
    ASSERT_GT(b.pid, 0);
    // One of them gives way at once; the other runs on.
    int codeA = -1, codeB = -1;
    const auto end = std::chrono::steady_clock::now() + kStart;
    while (codeA == -1 && codeB == -1 && std::chrono::steady_clock::now() < end) {
      codeA = a.WaitExit(std::chrono::milliseconds(10));
      if (codeA == -1) codeB = b.WaitExit(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(codeA == 0 || codeB == 0) << codeA << " " << codeB;
    Demo& survivor = codeA == 0 ? b : a;
    EXPECT_EQ(survivor.WaitExit(std::chrono::milliseconds(300)), -1) << "both ended";
    EXPECT_TRUE(WaitForWindow(kStart));
    kill(survivor.pid, SIGTERM);
    EXPECT_EQ(survivor.WaitExit(kStart), 0);
    // Lets go of the class lock the last lookup took.
    MSG ignored;
    PeekMessageW(&ignored, nullptr, 0, 0, PM_NOREMOVE);
  }
}

TEST_F(SingleInstance, WithoutADisplayTheDemoSaysSoAndExitsOne) {
  Demo demo(true, {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_GT(demo.pid, 0);
  EXPECT_EQ(demo.WaitExit(kStart), 1);
  const std::string said = demo.Errors();
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_NE(said.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << said;
}

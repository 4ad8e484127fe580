// The real executable in two processes: a second start finds the first, brings it to
// the front and exits 0; the first closes normally with exit code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app_fixture.h"

extern char** environ;

namespace {
// Starts the demo with its output sent nowhere, as a child that dies with the test:
// neither a failed assertion nor a test killed on a timeout leaves it running or
// holding the test's output open.
pid_t Start() {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int nowhere = open("/dev/null", O_WRONLY);
  dup2(nowhere, 1);
  dup2(nowhere, 2);
  char* argv[] = {const_cast<char*>(GRAVELUX_EXE), nullptr};
  execve(GRAVELUX_EXE, argv, environ);
  _exit(127);
}

// The exit code of pid within the time, or -1.
int WaitExit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Ends a child the test could not close, so a failed assertion leaves nothing running.
struct ChildGuard {
  explicit ChildGuard(pid_t p) : pid(p) {}
  ~ChildGuard() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid;
};

bool WaitForWindow(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (FindWindowW(WINDOW_CLASS_NAME, nullptr)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
}  // namespace

TEST(SingleInstance, SecondStartExitsZeroAndTheFirstClosesWithZero) {
  UsePrivateShellDirectory();
  wince_test::ShareWindowsAcrossProcesses(true);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const pid_t first = Start();
  ASSERT_GT(first, 0);
  ChildGuard firstGuard(first);
  ASSERT_TRUE(WaitForWindow(std::chrono::seconds(30)));

  const pid_t second = Start();
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(30)), 0);
  // Still exactly one instance running.
  EXPECT_NE(FindWindowW(WINDOW_CLASS_NAME, nullptr), nullptr);

  // A termination request closes the window the normal way: exit code 0.
  kill(first, SIGTERM);
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(30)), 0);
  EXPECT_EQ(FindWindowW(WINDOW_CLASS_NAME, nullptr), nullptr);
  wince_test::ShareWindowsAcrossProcesses(false);
}

// Windows seen across processes: FindWindowW and SetForegroundWindow with a real
// second process, and what a killed process leaves behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/wince.h"
#include "platform/wince/test_hooks.h"
#include "platform/wince_sdl/process.h"
#include "tests/wince/recording_window.h"

extern char** environ;

namespace {

// Kept in plain storage: the exit handler below runs after static strings are gone.
char g_runtimeDir[64];

// Removes the private runtime directory and whatever this process left in it.
void RemoveRuntimeDir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_runtimeDir, ignored);
}

// Every process of this test binary and its peers meet in a private runtime
// directory, away from any demo that runs on the machine.
const std::string kRuntimeDir = [] {
  char pattern[] = "/tmp/wince-instance-XXXXXX";
  const char* dir = mkdtemp(pattern);
  std::string path = dir ? dir : "/tmp";
  setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  if (dir) {
    std::snprintf(g_runtimeDir, sizeof(g_runtimeDir), "%s", dir);
    std::atexit(RemoveRuntimeDir);
  }
  return path;
}();

struct Peer {
  pid_t pid = -1;
  int out = -1;  // the peer's standard output

  bool Start(const char* className) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* args[] = {const_cast<char*>(WINCE_PEER_PATH), const_cast<char*>(className), nullptr};
    const int rc = posix_spawn(&pid, WINCE_PEER_PATH, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out = pipeFds[0];
    return rc == 0;
  }
  // The next line the peer prints, or "" after the time-out.
  std::string ReadLine(int timeoutMs = 10000) {
    std::string line;
    char c;
    while (true) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return "";
      if (read(out, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  ~Peer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
    if (out >= 0) close(out);
  }
};

// Entries the registry directory of this device holds for a process.
int EntriesOf(pid_t pid) {
  int count = 0;
  const std::string prefix = std::to_string(pid) + ".";
  const std::string device = wince::DeviceKey(
      std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  DIR* dir = opendir((kRuntimeDir + "/gravelux-wince/" + device).c_str());
  if (!dir) return 0;
  while (const dirent* e = readdir(dir)) {
    if (std::string(e->d_name).rfind(prefix, 0) == 0) ++count;
  }
  closedir(dir);
  return count;
}

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince_test::ShareWindowsAcrossProcesses(true);
    wince_test::ResetShell();
    ResetRecording();
    Behaviour().quitOnDestroy = false;
  }
  void TearDown() override {
    wince_test::ResetShell();
    wince_test::ShareWindowsAcrossProcesses(false);
  }
};

TEST_F(InstanceTest, FindsOwnWindowsByClassUntilDestroyed) {
  RegisterRecordingClass(L"OwnClass");
  HWND hwnd = CreateRecordingWindow(L"own", L"OwnClass");
  EXPECT_EQ(FindWindowW(L"ownclass", nullptr), hwnd);
  EXPECT_EQ(FindWindowW(L"OwnClass", L"own"), hwnd);
  EXPECT_EQ(FindWindowW(L"OwnClass", L"other title"), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(hwnd) & 3, 0u) << "the low bits are free for callers";
  EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) | 1)));
  DestroyWindow(hwnd);
  EXPECT_EQ(FindWindowW(L"OwnClass", nullptr), nullptr);
}

TEST_F(InstanceTest, AnotherProcessIsFoundRaisedAndForgottenOnceKilled) {
  EXPECT_EQ(FindWindowW(L"PeerClass", nullptr), nullptr);
  Peer peer;
  ASSERT_TRUE(peer.Start("PeerClass"));
  ASSERT_EQ(peer.ReadLine(), "ready");

  HWND found = FindWindowW(L"PeerClass", nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(IsWindow(found)) << "not a window of this process";
  EXPECT_EQ(FindWindowW(L"PeerClass", L"peer"), found);
  // The program marks the handle in its lowest bit; the peer's window comes forward,
  // and one line on standard error says so.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(found) | 1)));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(peer.ReadLine(), "activated");
  EXPECT_NE(said.find("already running on this display"), std::string::npos) << said;
  EXPECT_NE(said.find(std::to_string(peer.pid)), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

  kill(peer.pid, SIGKILL);
  peer.Wait();
  EXPECT_EQ(FindWindowW(L"PeerClass", nullptr), nullptr) << "a dead process's window is gone";
  EXPECT_EQ(EntriesOf(peer.pid), 0) << "and its entries are cleaned away";
  EXPECT_FALSE(SetForegroundWindow(found));

  // Nothing blocks a new start; an orderly end removes what it published.
  Peer next;
  ASSERT_TRUE(next.Start("PeerClass"));
  ASSERT_EQ(next.ReadLine(), "ready");
  EXPECT_NE(FindWindowW(L"PeerClass", nullptr), nullptr);
  kill(next.pid, SIGTERM);  // a close request, handled by the peer's window
  const int status = next.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(EntriesOf(next.pid), 0);
  EXPECT_EQ(FindWindowW(L"PeerClass", nullptr), nullptr);
}

TEST_F(InstanceTest, ProcessesThatDoNotShareStayApart) {
  Peer peer;
  ASSERT_TRUE(peer.Start("PeerClass"));
  ASSERT_EQ(peer.ReadLine(), "ready");
  ASSERT_NE(FindWindowW(L"PeerClass", nullptr), nullptr);
  wince_test::ShareWindowsAcrossProcesses(false);
  EXPECT_EQ(FindWindowW(L"PeerClass", nullptr), nullptr);
  RegisterRecordingClass(L"Hidden");
  CreateRecordingWindow(L"hidden", L"Hidden");
  EXPECT_EQ(EntriesOf(getpid()), 0) << "nothing published";
}

// One host display is one device: the key names the display SDL will open, and every
// run without a display shares one.
TEST(DeviceKey, OneKeyPerHostDisplay) {
  struct Case {
    const char *driver, *x11, *wayland, *key;
  } cases[] = {
      {nullptr, ":0", nullptr, "x11-:0"},
      {nullptr, ":0.1", nullptr, "x11-:0"},  // another screen of the same display
      {nullptr, "host:12.0", "wayland-0", "x11-host:12"},
      {"", ":3", nullptr, "x11-:3"},
      {nullptr, nullptr, "wayland-1", "wayland-wayland-1"},
      {nullptr, "", "wayland-1", "wayland-wayland-1"},
      {"wayland", ":0", "wayland-1", "wayland-wayland-1"},
      {"Wayland,x11", ":0", nullptr, "wayland-wayland-0"},
      {"x11", ":7", "wayland-1", "x11-:7"},
      {"dummy", ":0", "wayland-1", "headless"},
      {"offscreen", nullptr, nullptr, "headless"},
      {nullptr, nullptr, nullptr, "headless"},
      {nullptr, nullptr, "/run/user/1/my socket", "wayland-%2frun%2fuser%2f1%2fmy%20socket"},
      {"x11", "../x", nullptr, "x11-..%2fx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wince::DeviceKey(c.driver, c.x11, c.wayland), c.key)
        << (c.driver ? c.driver : "-") << " " << (c.x11 ? c.x11 : "-") << " "
        << (c.wayland ? c.wayland : "-");
  }
}

}  // namespace

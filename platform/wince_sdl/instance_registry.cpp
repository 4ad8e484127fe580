#include "platform/wince/instance_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "platform/wince/shell_state.h"
#include "platform/wince/text_encoding.h"
#include "platform/wince_posix/program_name.h"
#include "platform/wince_sdl/process.h"

namespace wince {
namespace {

constexpr size_t kMaxListBytes = 64 * 1024;

// How long a class lookup waits for another process's start-up that holds the class
// (it normally takes well under a second; a process that dies lets go at once).
constexpr auto kClassLockWait = std::chrono::seconds(30);

struct RegistryState {
  bool sharing = false;
  bool checkedDirectory = false;
  bool usable = false;
  std::string directory;  // this device's directory
  bool entryTried = false;
  int lockFd = -1;
  int socketFd = -1;
  bool published = false;
  // Classes looked up and not yet created here: folded class name to its locked file.
  std::map<std::wstring, int> classLocks;
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

std::string Uid() {
  return std::to_string(static_cast<unsigned long>(getuid()));
}

std::string LockPath(uint32_t pid) {
  return State().directory + "/" + std::to_string(pid) + ".lock";
}
std::string ListPath(uint32_t pid) {
  return State().directory + "/" + std::to_string(pid) + ".windows";
}

// The private directory: created 0700 and used only when it is a real directory of
// this user that nobody else can enter.
bool PrivateDirectory(const std::string& path) {
  mkdir(path.c_str(), 0700);
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

// The user's directory, then in it the directory of the emulated device (the host
// display): processes on different displays never see each other.
bool DirectoryUsable() {
  RegistryState& s = State();
  if (s.checkedDirectory) return s.usable;
  s.checkedDirectory = true;
  const std::string device = "/" + DeviceKey(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                             std::getenv("WAYLAND_DISPLAY"));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const std::string base = std::string(runtime) + "/gravelux-wince";
    s.directory = base + device;
    s.usable = PrivateDirectory(base) && PrivateDirectory(s.directory);
  }
  if (!s.usable) {
    const std::string base = "/tmp/gravelux-wince-" + Uid();
    s.directory = base + device;
    s.usable = PrivateDirectory(base) && PrivateDirectory(s.directory);
  }
  return s.usable;
}

void AbstractAddress(uint32_t pid, sockaddr_un* address, socklen_t* length) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  const std::string name = "gravelux-wince-" + Uid() + "-" + std::to_string(pid);
  // A leading zero byte puts the name in the abstract namespace: it vanishes with
  // the socket, so a dead process leaves no name behind.
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// This process's lock file, locked, and its request socket.
bool EnsureOwnEntry() {
  RegistryState& s = State();
  if (s.entryTried) return s.lockFd >= 0;
  s.entryTried = true;
  if (!DirectoryUsable()) return false;
  const std::string lockPath = LockPath(ProcessId());
  for (int attempt = 0; attempt < 3 && s.lockFd < 0; ++attempt) {
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return false;
    }
    // Someone who took our fresh file for a stale one may have removed it in between.
    struct stat byPath;
    struct stat byFd;
    if (stat(lockPath.c_str(), &byPath) == 0 && fstat(fd, &byFd) == 0 &&
        byPath.st_ino == byFd.st_ino && byPath.st_dev == byFd.st_dev) {
      s.lockFd = fd;
    } else {
      close(fd);
    }
  }
  if (s.lockFd < 0) return false;
  s.socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.socketFd >= 0) {
    const int on = 1;
    sockaddr_un address;
    socklen_t length;
    AbstractAddress(ProcessId(), &address, &length);
    if (setsockopt(s.socketFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
        bind(s.socketFd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      close(s.socketFd);
      s.socketFd = -1;
    }
  }
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<uint8_t>(c) >> 4];
    out += kDigits[static_cast<uint8_t>(c) & 0xF];
  }
  return out.empty() ? "-" : out;
}

bool Unhex(const std::string& text, std::string* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[i + k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    *out += static_cast<char>(value);
  }
  return true;
}

// True while the owner of pid's entry lives; removes the entry of a dead owner.
bool OwnerAlive(uint32_t pid) {
  const std::string lockPath = LockPath(pid);
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) unlink(ListPath(pid).c_str());
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // The lock was free: its owner is gone, whatever way it ended.
    unlink(ListPath(pid).c_str());
    unlink(lockPath.c_str());
    close(fd);
    return false;
  }
  close(fd);
  return true;
}

bool ReadList(uint32_t pid, std::string* content) {
  const int fd = open(ListPath(pid).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  content->clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0 && content->size() < kMaxListBytes) {
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Holds the registry lock of a class from its lookup on. Two processes that look for
// the same class at the same moment are then served one after the other: the second
// looks only once the first has shown its window of the class (or has gone), and so
// finds it.
void LockClass(const std::wstring& foldedClass) {
  RegistryState& s = State();
  if (s.classLocks.count(foldedClass) != 0) return;
  const std::string path = s.directory + "/class-" + Hex(WideToUtf8(foldedClass)) + ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const auto end = std::chrono::steady_clock::now() + kClassLockWait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > end) {
      close(fd);  // looked up unguarded rather than not at all
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  s.classLocks[foldedClass] = fd;
}

void UnlockAllClasses() {
  RegistryState& s = State();
  for (const auto& held : s.classLocks) close(held.second);
  s.classLocks.clear();
}

void UnlockClass(const std::wstring& foldedClass) {
  RegistryState& s = State();
  auto it = s.classLocks.find(foldedClass);
  if (it == s.classLocks.end()) return;
  close(it->second);  // the file stays: removing it could split two waiters
  s.classLocks.erase(it);
}

}  // namespace

std::string DeviceKey(const char* videoDriver, const char* x11Display, const char* waylandDisplay) {
  std::string driver = videoDriver ? videoDriver : "";
  driver = driver.substr(0, driver.find(','));  // the first of a list is tried first
  for (char& c : driver) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool x11 = x11Display && x11Display[0];
  const bool wayland = waylandDisplay && waylandDisplay[0];
  std::string key;
  if (driver == "dummy" || driver == "offscreen") {
    key = "headless";
  } else if (driver == "wayland" || (driver.empty() && !x11 && wayland)) {
    key = std::string("wayland-") + (wayland ? waylandDisplay : "wayland-0");
  } else if (driver == "x11" || (driver.empty() && x11)) {
    // ":0" and ":0.0" are one display: the screen number does not count.
    std::string display = x11 ? x11Display : "";
    const size_t colon = display.rfind(':');
    const size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos) display.resize(dot);
    key = "x11-" + display;
  } else if (driver.empty()) {
    key = "headless";  // no display at all: the program says so when it opens its window
  } else {
    key = driver;
  }
  // A file name of its own: anything but letters, digits and - _ . : is written in hex.
  std::string name;
  for (const char c : key) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
        c == ':') {
      name += c;
    } else {
      name += '%' + Hex(std::string(1, c));
    }
  }
  return name;
}

void SetSharingAcrossProcesses(bool share) {
  if (!share) ShutdownRegistry();
  State().sharing = share;
  if (share) PublishWindows();
}

bool SharingAcrossProcesses() {
  return State().sharing;
}

void PublishWindows() {
  RegistryState& s = State();
  Shell& shell = GetShell();
  if (!s.sharing || (shell.zOrder.empty() && !s.published)) return;
  if (!EnsureOwnEntry()) return;
  std::ostringstream out;
  for (uint32_t id : shell.zOrder) {
    const Window* w = FindWindowById(id);
    if (!w || w->destroying) continue;
    out << id << ' ' << Hex(WideToUtf8(w->className)) << ' ' << Hex(WideToUtf8(w->title)) << '\n';
  }
  const std::string content = out.str();
  const std::string path = ListPath(ProcessId());
  const std::string temporary = path + ".tmp";
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written =
      write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(fd);
  // Readers see the old list or the new one, never a part.
  if (written && rename(temporary.c_str(), path.c_str()) == 0) {
    s.published = true;
  } else {
    unlink(temporary.c_str());
  }
  // A class whose first window others can now see needs no guard any more.
  for (uint32_t id : shell.zOrder) {
    const Window* w = FindWindowById(id);
    if (w && !w->destroying) UnlockClass(FoldCase(w->className));
  }
}

HWND FindRemoteWindow(const wchar_t* className, const wchar_t* title) {
  if (!State().sharing || !DirectoryUsable()) return nullptr;
  const std::wstring wantedClass = className ? FoldCase(className) : std::wstring();
  if (className) LockClass(wantedClass);
  DIR* dir = opendir(State().directory.c_str());
  if (!dir) return nullptr;
  HWND found = nullptr;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    char* end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(name, &end, 10);
    if (errno != 0 || end == name || std::strcmp(end, ".windows") != 0 || pid == 0 ||
        pid > 0x3FFFFF || pid == ProcessId()) {
      continue;
    }
    std::string content;
    if (!ReadList(static_cast<uint32_t>(pid), &content)) continue;
    if (!OwnerAlive(static_cast<uint32_t>(pid))) continue;
    std::istringstream lines(content);
    std::string line;
    while (!found && std::getline(lines, line)) {
      std::istringstream fields(line);
      uint32_t id = 0;
      std::string classHex, titleHex, classBytes, titleBytes;
      if (!(fields >> id >> classHex >> titleHex) || id == 0 || id > 0xFFFFF) continue;
      if (!Unhex(classHex, &classBytes) || !Unhex(titleHex, &titleBytes)) continue;
      if (className && FoldCase(Utf8ToWide(classBytes)) != wantedClass) continue;
      if (title && Utf8ToWide(titleBytes) != title) continue;
      found = MakeWindowHandle(static_cast<uint32_t>(pid), id);
    }
    if (found) break;
  }
  closedir(dir);
  // Another process has the class: this one will not create it.
  if (found && className) UnlockClass(wantedClass);
  return found;
}

bool RequestRemoteRaise(uint32_t pid, uint32_t id) {
  if (!State().sharing) return false;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address;
  socklen_t length;
  AbstractAddress(pid, &address, &length);
  const std::string request = "raise " + std::to_string(id);
  const bool sent =
      sendto(fd, request.data(), request.size(), MSG_DONTWAIT,
             reinterpret_cast<sockaddr*>(&address), length) == static_cast<ssize_t>(request.size());
  close(fd);
  // The device would just show the other window; here a person should also learn why
  // this start ends at once.
  const std::string device = State().directory.substr(State().directory.rfind('/') + 1);
  if (sent) {
    std::fprintf(stderr,
                 "%s: already running on this display (%s, process %u); brought it to the front.\n",
                 ProgramName(), device.c_str(), pid);
  } else {
    std::fprintf(stderr,
                 "%s: already running on this display (%s, process %u), which could not be asked "
                 "to come to the front.\n",
                 ProgramName(), device.c_str(), pid);
  }
  return sent;
}

void PollRaiseRequests() {
  RegistryState& s = State();
  // A process that pumps messages is past its start: a class it looked up and has not
  // created by now is not being started, and others may look for it.
  UnlockAllClasses();
  if (s.socketFd < 0) return;
  for (;;) {
    char data[64];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{data, sizeof(data) - 1};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t n = recvmsg(s.socketFd, &message, MSG_DONTWAIT);
    if (n < 0) return;
    // Only requests from this user's processes count; the kernel vouches for the sender.
    bool trusted = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
          c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred credentials;
        std::memcpy(&credentials, CMSG_DATA(c), sizeof(credentials));
        trusted = credentials.uid == getuid();
      }
    }
    if (!trusted) continue;
    data[n] = 0;
    unsigned long id = 0;
    if (std::sscanf(data, "raise %lu", &id) != 1 || id == 0 || id > 0xFFFFF) continue;
    const Window* w = FindWindowById(static_cast<uint32_t>(id));
    if (w && !w->destroying && !w->IsChild()) SetForegroundWindow(w->handle);
  }
}

void ShutdownRegistry() {
  RegistryState& s = State();
  UnlockAllClasses();
  if (s.lockFd >= 0) {
    unlink(ListPath(ProcessId()).c_str());
    unlink(LockPath(ProcessId()).c_str());
    close(s.lockFd);
    s.lockFd = -1;
  }
  if (s.socketFd >= 0) close(s.socketFd);
  s.socketFd = -1;
  s.entryTried = false;
  s.published = false;
}

}  // namespace wince

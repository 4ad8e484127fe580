#include "tools/textool/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "texlib/thread_pool.h"
#include "tools/textool/prefault.h"

namespace {

constexpr size_t kChunk = 1 << 20;

// Paths of temporary files now being written, for the signal handler: a fixed
// table of slots so that the handler reads it without locks or allocation.
constexpr int kSlots = 256;
constexpr size_t kPathMax = 4096;
struct Slot {
  std::atomic<bool> used{false};   // claimed by a writer
  std::atomic<bool> ready{false};  // path filled in
  char path[kPathMax] = {};
};
Slot gSlots[kSlots];

int ClaimSlot(const std::string& path) {
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!gSlots[i].used.compare_exchange_strong(expected, true)) continue;
    // Claimed, filled, then marked ready: the handler never sees half a path.
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].ready.store(true);
    return i;
  }
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot < 0) return;
  gSlots[slot].ready.store(false);
  gSlots[slot].used.store(false);
}

extern "C" void RemoveTemporariesAndStop(int signal) {
  for (Slot& slot : gSlots) {
    if (slot.ready.load()) unlink(slot.path);
  }
  std::signal(signal, SIG_DFL);
  raise(signal);
}

std::string SystemError(int error) {
  return std::strerror(error);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size, std::string* error) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size < kChunk ? size : kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = SystemError(n < 0 ? errno : EIO);
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads into the room the vector already has (a regular file's size is reserved up
// front); once it is full, a small probe read tells the end of the input from more
// bytes, so a file read whole never makes the vector grow (which would hold the old
// and the new copy at once, three times the file).
bool ReadAll(int fd, std::vector<uint8_t>* bytes, std::string* error) {
  for (;;) {
    const size_t at = bytes->size();
    const size_t room = bytes->capacity() - at;
    uint8_t probe[4096];
    const size_t want = room == 0 ? sizeof probe : (room < kChunk ? room : kChunk);
    if (room != 0) bytes->resize(at + want);
    const ssize_t n = read(fd, room == 0 ? probe : bytes->data() + at, want);
    if (room != 0) bytes->resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = SystemError(errno);
      return false;
    }
    if (n == 0) return true;
    if (room == 0) bytes->insert(bytes->end(), probe, probe + n);
  }
}

// A large regular file of a known size read in pieces on the library's pool, each
// piece with its own positioned reads, so the copy out of the page cache runs on
// every core. False when the file did not hold exactly `size` bytes (cut short or
// grown meanwhile, or a read failed); the caller then reads it again in order.
constexpr size_t kLeastForPieces = 8 << 20;
bool ReadInPieces(int fd, size_t size, std::vector<uint8_t>* bytes) {
  ThreadPool* pool = LibraryThreadPool();
  if (pool == nullptr || pool->threads() < 2 || size < kLeastForPieces) return false;
  // A share for each thread, so that all of them finish at once.
  const size_t pieceBytes = PieceSize(size, pool->threads());
  const size_t pieces = (size + pieceBytes - 1) / pieceBytes;
  PrefaultPages(bytes->data(), size);
  bytes->resize(size);
  std::atomic<bool> whole{true};
  pool->Run(pieces, [&](size_t piece) {
    size_t at = piece * pieceBytes;
    const size_t end = at + pieceBytes < size ? at + pieceBytes : size;
    while (at < end && whole.load(std::memory_order_relaxed)) {
      const ssize_t n = pread(fd, bytes->data() + at, end - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        whole.store(false);
        return;
      }
      at += static_cast<size_t>(n);
    }
  });
  uint8_t probe = 0;
  ssize_t more = -1;
  do {
    more = pread(fd, &probe, 1, static_cast<off_t>(size));
  } while (more < 0 && errno == EINTR);
  if (whole.load() && more == 0) return true;
  bytes->clear();
  return false;
}

// The directory part of a path ("." when there is none) and the last name.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

// The file a link names, followed to the end; the path itself when it is no link
// or does not exist.
std::string FollowLinks(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

void PauseForTests() {
  const char* text = std::getenv("GRAVELUX_TEX_WRITE_PAUSE_MS");
  if (text == nullptr || *text == '\0') return;
  const long ms = std::strtol(text, nullptr, 10);
  if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  if (path == "-") return ReadAll(STDIN_FILENO, bytes, error);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = SystemError(errno);
    return false;
  }
  struct stat before {};
  bool ok = fstat(fd, &before) == 0;
  if (!ok) *error = SystemError(errno);
  if (ok && S_ISDIR(before.st_mode)) {
    *error = SystemError(EISDIR);
    ok = false;
  }
  // 8 bytes of room past the file let a reader move it into place without a copy.
  if (ok && S_ISREG(before.st_mode)) bytes->reserve(static_cast<size_t>(before.st_size) + 8);
  const bool regular = ok && S_ISREG(before.st_mode);
  const bool pieces = regular && ReadInPieces(fd, static_cast<size_t>(before.st_size), bytes);
  if (ok && !pieces && regular && lseek(fd, 0, SEEK_SET) < 0) {
    *error = SystemError(errno);
    ok = false;
  }
  ok = ok && (pieces || ReadAll(fd, bytes, error));
  struct stat after {};
  if (ok && S_ISREG(before.st_mode) && fstat(fd, &after) == 0 &&
      (after.st_size != before.st_size || static_cast<off_t>(bytes->size()) != before.st_size ||
       after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
       after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)) {
    *error = "the file changed while it was read (" + std::to_string(before.st_size) +
             " bytes before, " + std::to_string(bytes->size()) + " read)";
    ok = false;
  }
  close(fd);
  return ok;
}

SafeOutput::~SafeOutput() {
  Abandon();
}

void SafeOutput::Abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(temp_.c_str());
  ReleaseSlot(slot_);
  slot_ = -1;
}

bool SafeOutput::Open(const std::string& path, std::string* error) {
  Abandon();
  failure_.store(0);
  unstarted_.store(0);
  target_ = FollowLinks(path);
  std::string name;
  SplitPath(target_, &dir_, &name);
  struct stat old {};
  const bool replacing = stat(target_.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) {
    *error = SystemError(EISDIR);
    return false;
  }
  temp_ = (dir_ == "/" ? "" : dir_) + "/." + name + ".tmp-XXXXXX";
  fd_ = mkstemp(temp_.data());
  if (fd_ < 0) {
    *error = SystemError(errno);
    return false;
  }
  slot_ = ClaimSlot(temp_);
  // The new file gets the old one's permissions, or those a plain create would give.
  mode_t mode = old.st_mode & 07777;
  if (!replacing) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd_, mode) != 0) {
    *error = SystemError(errno);
    Abandon();
    return false;
  }
  return true;
}

void SafeOutput::WriteRowsAt(uint64_t offset, const uint8_t* bytes, size_t pitch, size_t rowBytes,
                             size_t rows) {
  if (fd_ < 0 || rows == 0 || rowBytes == 0 || failure_.load(std::memory_order_relaxed) != 0) {
    return;
  }
  const uint64_t start = offset;
  constexpr uint64_t kStartWritingEvery = 1 << 20;
  // Rows that follow each other in memory go in one piece; others a batch of rows at
  // a time, each batch in one call.
  if (pitch == rowBytes) {
    rowBytes *= rows;
    rows = 1;
  }
  constexpr size_t kBatch = 64;
  struct iovec pieces[kBatch];
  while (rows > 0) {
    const size_t batch = rows < kBatch ? rows : kBatch;
    for (size_t i = 0; i < batch; ++i) {
      pieces[i].iov_base = const_cast<uint8_t*>(bytes + i * pitch);
      pieces[i].iov_len = rowBytes;
    }
    size_t left = batch * rowBytes;
    size_t first = 0;
    while (left > 0) {
      const ssize_t n =
          pwritev(fd_, pieces + first, static_cast<int>(batch - first), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int expected = 0;
        failure_.compare_exchange_strong(expected, n < 0 ? errno : EIO);
        return;
      }
      offset += static_cast<uint64_t>(n);
      left -= static_cast<size_t>(n);
      // Past the pieces written whole, and into the one written in part.
      size_t done = static_cast<size_t>(n);
      while (first < batch && done >= pieces[first].iov_len) done -= pieces[first++].iov_len;
      if (first < batch) {
        pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + done;
        pieces[first].iov_len -= done;
      }
    }
    bytes += batch * pitch;
    rows -= batch;
  }
  // Every megabyte or so the disk is set to work on what has been written, while the
  // rest is being made; Commit's sync then waits only for what is still on its way.
  // One call for the whole file (pages already on their way are left alone) keeps the
  // calls few and the disk's writes large.
  const uint64_t written = offset - start;
  if (unstarted_.fetch_add(written) + written >= kStartWritingEvery &&
      unstarted_.exchange(0) >= kStartWritingEvery) {
    sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
}

bool SafeOutput::Commit(std::string* error) {
  if (fd_ < 0) {
    *error = SystemError(EBADF);
    return false;
  }
  // GRAVELUX_TEX_WRITE_PAUSE_MS holds the output here, written but not in place, so
  // that tests can stop the tool while its output is incomplete.
  PauseForTests();
  int failed = failure_.load();
  if (failed == 0 && fsync(fd_) != 0) failed = errno;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed == 0 && rename(temp_.c_str(), target_.c_str()) != 0) failed = errno;
  if (failed != 0) unlink(temp_.c_str());
  ReleaseSlot(slot_);
  slot_ = -1;
  if (failed != 0) {
    *error = SystemError(failed);
    return false;
  }
  // The rename itself is durable once the directory is synced.
  const int dirFd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  if (path == "-") {
    if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), error)) return false;
    return true;
  }
  SafeOutput output;
  if (!output.Open(path, error)) return false;
  output.WriteAt(0, bytes.data(), bytes.size());
  return output.Commit(error);
}

bool IdentifyFile(const std::string& path, FileId* id) {
  struct stat st {};
  if (path == "-" || stat(path.c_str(), &st) != 0) return false;
  *id = FileId(st.st_dev, st.st_ino);
  return true;
}

bool SameFile(const std::string& input, const std::string& output) {
  FileId in, out;
  return IdentifyFile(input, &in) && IdentifyFile(output, &out) && in == out;
}

bool HasExtension(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[path.size() - extension.size() + i]);
    if (std::tolower(c) != std::tolower(static_cast<unsigned char>(extension[i]))) return false;
  }
  return true;
}

void RemoveTemporariesOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    std::signal(signal, RemoveTemporariesAndStop);
}

// Read-only file mapping: a file handle, a mapping handle over it and views of it.
// Handles are objects of this file, known by a registry so that a stale or foreign
// handle is refused instead of followed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "app/wince.h"
#include "platform/wince/path_conversion.h"
#include "platform/wince/shell_process.h"
#include "platform/wince_posix/program_name.h"

namespace {

struct KernelObject {
  enum class Kind { kFile, kMapping } kind;
  int fd = -1;
  uint64_t size = 0;  // mapping: bytes a view may cover
  explicit KernelObject(Kind k) : kind(k) {}
  ~KernelObject() {
    if (fd >= 0) close(fd);
  }
};

struct Registry {
  std::mutex mutex;
  std::set<KernelObject*> objects;
  std::map<const void*, size_t> views;
};

Registry& Objects() {
  static Registry registry;
  return registry;
}

// The object behind a handle if it is live and of the kind asked for.
KernelObject* Lookup(HANDLE handle, KernelObject::Kind kind) {
  Registry& r = Objects();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto* object = static_cast<KernelObject*>(handle);
  auto it = r.objects.find(object);
  if (it == r.objects.end() || (*it)->kind != kind) return nullptr;
  return *it;
}

HANDLE Register(KernelObject* object) {
  Registry& r = Objects();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.objects.insert(object);
  return object;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// The program goes on without a file it cannot read, as the device would, silently; a
// person running it here learns which file is missing. Once per path: a program that
// asks again (every texture-set switch) does not fill the terminal.
void ReportUnreadable(const std::string& hostPath, int error) {
  if (!wince::ShellSpeaksToUser()) return;
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  try {
    if (!reported.insert(hostPath).second) return;
  } catch (const std::bad_alloc&) {
  }
  std::fprintf(stderr, "%s: cannot read %s: %s\n", wince::ProgramName(), hostPath.c_str(),
               std::strerror(error));
}

}  // namespace

HANDLE CreateFileForMappingW(LPCWSTR path, DWORD access, DWORD shareMode, LPVOID security,
                             DWORD creation, DWORD flags, HANDLE templateFile) {
  (void)shareMode, (void)security, (void)flags, (void)templateFile;
  if (!path || path[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Only what read-only mapping needs: reading an existing file.
  if ((access & ~GENERIC_READ) != 0 || creation != OPEN_EXISTING) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string hostPath = wince::CePathToHost(path);
  // Non-blocking, so that a FIFO or device cannot stall the open; refused below.
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    ReportUnreadable(hostPath, error);
    SetLastError(ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    ReportUnreadable(hostPath, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto* file = new KernelObject(KernelObject::Kind::kFile);
  file->fd = fd;
  SetLastError(ERROR_SUCCESS);
  return Register(file);
}

DWORD GetFileSize(HANDLE fileHandle, DWORD* sizeHigh) {
  KernelObject* file = Lookup(fileHandle, KernelObject::Kind::kFile);
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

HANDLE CreateFileMappingW(HANDLE fileHandle, LPVOID security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  (void)security;
  KernelObject* file = Lookup(fileHandle, KernelObject::Kind::kFile);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (protect != PAGE_READONLY || name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  struct stat st;
  if (fstat(file->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const uint64_t asked = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  const uint64_t size = asked == 0 ? fileSize : asked;
  // Nothing to map in an empty file, and a read-only mapping cannot grow the file.
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  if (size > fileSize) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  auto* mapping = new KernelObject(KernelObject::Kind::kMapping);
  mapping->fd = fd;
  mapping->size = size;
  SetLastError(ERROR_SUCCESS);
  return Register(mapping);
}

LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     size_t bytes) {
  KernelObject* mapping = Lookup(mappingHandle, KernelObject::Kind::kMapping);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((access & ~FILE_MAP_READ) != 0 || access == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (offset % page != 0 || offset >= mapping->size || bytes > mapping->size - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t length = bytes == 0 ? static_cast<size_t>(mapping->size - offset) : bytes;
  void* view =
      mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  Registry& r = Objects();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.views[view] = length;
  SetLastError(ERROR_SUCCESS);
  return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  Registry& r = Objects();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.views.find(view);
  if (it == r.views.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  munmap(const_cast<void*>(it->first), it->second);
  r.views.erase(it);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  Registry& r = Objects();
  KernelObject* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.objects.find(static_cast<KernelObject*>(handle));
    if (it == r.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = *it;
    r.objects.erase(it);
  }
  // Views stay valid after their mapping handle is closed, as on the device.
  delete object;
  return TRUE;
}

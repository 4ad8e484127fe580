/*
 * Builds a file's view in three dependent steps, file handle, mapping, then view, and releases
 * them in reverse order.
 */
#include "texlib/mapped_file.h"

#include "texlib/surface_desc.h"

namespace {

// The mapping call reports failure with a null handle; both forms mean none.
bool IsHandle(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

int32_t MappedFile::Open(LPCWSTR path) {
  if (path == nullptr) return D3DMERR_INVALIDCALL;
  file = CreateFileForMappingW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (!IsHandle(file)) {
    file = INVALID_HANDLE_VALUE;
    return ERR_INVALID_DATA;
  }
  mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!IsHandle(mapping)) {
    // Turns a null result into the field's one empty value, the same as in a fresh object.
    mapping = INVALID_HANDLE_VALUE;
    return ERR_INVALID_DATA;
  }
  view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  if (view == nullptr) return ERR_INVALID_DATA;
  const DWORD bytes = GetFileSize(file, nullptr);
  if (bytes == INVALID_FILE_SIZE) return ERR_INVALID_DATA;
  // Set last, so after a failed Open on a closed object size is still 0, even if view is set.
  size = bytes;
  return 0;
}

void MappedFile::Close() {
  if (view != nullptr) UnmapViewOfFile(view);
  // Each field is reset once released, so the destructor can run Close again without a double
  // release.
  view = nullptr;
  size = 0;
  if (IsHandle(mapping)) CloseHandle(mapping);
  mapping = INVALID_HANDLE_VALUE;
  if (IsHandle(file)) CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
}

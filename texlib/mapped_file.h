// A read-only view of a whole file through the shell's file mapping.
#pragma once

#include <cstdint>

#include "app/wince.h"

struct MappedFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE mapping = INVALID_HANDLE_VALUE;
  const uint8_t* view = nullptr;
  uint32_t size = 0;

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { Close(); }

  // Opens the file, maps it and maps a view of all of it. D3DMERR_INVALIDCALL for a
  // null path, ERR_INVALID_DATA when any step fails; what was obtained stays for
  // Close.
  int32_t Open(LPCWSTR path);
  // Gives back whatever Open obtained; harmless on a closed object.
  void Close();
};

#include "platform/d3dm/pixel_store.h"

#include <cstring>
#include <utility>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define GRAVELUX_FRESH_PAGES 1

namespace {

// Below this the bytes are simply cleared.
constexpr size_t kFreshPagesFrom = 256 * 1024;

}  // namespace
#endif

void PixelBytes::AllocateZeroed(size_t n) {
  // Uninitialised from operator new[]: clearing a large surface here would fault in and
  // write every page on this one thread, before a writer that fills it anyway.
  std::unique_ptr<uint8_t[]> fresh(n != 0 ? new uint8_t[n] : nullptr);
  uint8_t* at = fresh.get();
  size_t cleared = 0;
#ifdef GRAVELUX_FRESH_PAGES
  if (n >= kFreshPagesFrom) {
    // The block's whole pages go back to the kernel, which hands out a page of zeros on
    // the first touch of each (the heap's memory is private and anonymous), on whatever
    // thread touches it first; only the partial pages at the ends are cleared here.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(at);
    const uintptr_t from = (base + page - 1) & ~(page - 1);
    const uintptr_t to = (base + n) & ~(page - 1);
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
      std::memset(at, 0, from - base);
      std::memset(reinterpret_cast<uint8_t*>(to), 0, base + n - to);
      cleared = n;
    }
  }
#endif
  if (cleared == 0 && n != 0) std::memset(at, 0, n);
  data_ = std::move(fresh);
  size_ = n;
}

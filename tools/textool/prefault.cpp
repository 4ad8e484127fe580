#include "tools/textool/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "texlib/thread_pool.h"

namespace {

constexpr size_t kPiece = 4 << 20;

}  // namespace

void PrefaultPages(void* at, size_t size) {
  if (at == nullptr || size == 0) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(at);
  const size_t pieces = (size + kPiece - 1) / kPiece;
  // Only whole pages inside the range: the pages at its edges may hold other data.
  auto populate = [&](size_t piece) {
    const uintptr_t from = (base + piece * kPiece + page - 1) & ~(page - 1);
    const uintptr_t to = (base + (piece + 1 == pieces ? size : (piece + 1) * kPiece)) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  };
  ThreadPool* pool = LibraryThreadPool();
  if (pool == nullptr || pool->threads() < 2 || pieces < 2) {
    for (size_t piece = 0; piece < pieces; ++piece) populate(piece);
    return;
  }
  pool->Run(pieces, populate);
}

/*
 * Asks the kernel to populate a block's pages ahead of a large copy. PieceSize sets the share of
 * each thread, and PrefaultPages runs the pieces on the library's pool, or in a plain loop when
 * threads would not help.
 */
#include "tools/textool/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "texlib/thread_pool.h"

size_t PieceSize(size_t size, unsigned threads) {
  constexpr size_t kUnit = 64 << 10, kLeast = 1 << 20;
  // Both divisions round up: 10,000,000 bytes on 3 threads give 3,333,334, then 51 units, or
  // 3,342,336 bytes.
  const size_t share = (size + (threads > 0 ? threads : 1) - 1) / (threads > 0 ? threads : 1);
  const size_t piece = (share + kUnit - 1) / kUnit * kUnit;
  return piece > kLeast ? piece : kLeast;
}

void PrefaultPages(void* at, size_t size) {
  if (at == nullptr || size == 0) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(at);
  ThreadPool* pool = LibraryThreadPool();
  const size_t pieceBytes = PieceSize(size, pool != nullptr ? pool->threads() : 1);
  const size_t pieces = (size + pieceBytes - 1) / pieceBytes;
  // Only whole pages inside the range: the pages at its edges may hold other data.
  auto populate = [&](size_t piece) {
    // The start rounds up and the end down, so a page straddling two pieces is left to fault in
    // later.
    const uintptr_t from = (base + piece * pieceBytes + page - 1) & ~(page - 1);
    const uintptr_t to =
        (base + (piece + 1 == pieces ? size : (piece + 1) * pieceBytes)) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  };
  if (pool == nullptr || pool->threads() < 2 || pieces < 2) {
    for (size_t piece = 0; piece < pieces; ++piece) populate(piece);
    return;
  }
  pool->Run(pieces, populate);
}

// Making fresh memory present before a large copy into it, on the library's pool.
#pragma once

#include <cstddef>

// Asks the system to make the pages of [at, at + size) present and writable, in
// pieces on the library's pool (on this thread without one). Zeroing fresh pages one
// fault at a time costs more than the copy into them; this spreads that over every
// core. Only a hint: pages it leaves absent are faulted in when first written. The
// memory must be owned by the caller; its contents are not changed.
void PrefaultPages(void* at, size_t size);

// How much of a large block each thread of a pool of `threads` takes when the block is
// shared out among them: an equal share, at least a megabyte, in whole 64 KiB units.
size_t PieceSize(size_t size, unsigned threads);

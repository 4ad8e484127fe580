// Injected memory exhaustion for test programs that link failing_allocator.cpp, which
// replaces the global operator new and delete (a program of its own, so that the
// replacement touches no other test). While armed, allocations of at least the set
// size fail from the n-th such allocation on (0: the first): the throwing forms throw
// std::bad_alloc, the non-throwing ones return null. Smaller blocks always succeed,
// as a process at its address-space limit still finds small blocks in its heap.
#pragma once

#include <cstddef>

namespace failing_allocator {

// Arms the failure: allocations of `size` bytes or more fail from the `from`-th on.
void Arm(size_t size, long from);
void Disarm();
// Allocations of the armed size or more seen since the last Arm.
long LargeSeen();

// Armed for the life of the object.
struct Failing {
  Failing(size_t size, long from) { Arm(size, from); }
  ~Failing() { Disarm(); }
  Failing(const Failing&) = delete;
  Failing& operator=(const Failing&) = delete;
};

}  // namespace failing_allocator

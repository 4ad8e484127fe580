// The replaced global operator new and delete of failing_allocator.h: malloc and free,
// with the armed failure in front.
#include "tests/support/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_failingSize{0};
std::atomic<long> g_largeSeen{0};
std::atomic<long> g_failFrom{0};

void* Allocate(size_t size) {
  if (g_armed.load(std::memory_order_relaxed) && size >= g_failingSize.load() &&
      g_largeSeen.fetch_add(1, std::memory_order_relaxed) >= g_failFrom.load()) {
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace failing_allocator {

void Arm(size_t size, long from) {
  g_failingSize = size;
  g_failFrom = from;
  g_largeSeen = 0;
  g_armed = true;
}

void Disarm() {
  g_armed = false;
}

long LargeSeen() {
  return g_largeSeen.load();
}

}  // namespace failing_allocator

// The replacements pair malloc with free themselves; gcc takes free inside a
// replacement operator delete for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

#pragma GCC diagnostic pop

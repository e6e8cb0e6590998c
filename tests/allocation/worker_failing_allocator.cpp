/*
 * Replaces the global operator new and delete with malloc and free plus two shared atomic
 * counters; the array and sized forms go through the plain ones, so a block is counted once.
 */
#include "worker_failing_allocator.h"

#include <cstdlib>
#include <new>
#include <thread>

std::atomic<long> live_allocations{0};
std::atomic<long> worker_allocations_left{-1};

namespace {

// Made during static initialisation, on the thread that runs main: every
// other thread of these tests is a task pool's worker.
const std::thread::id main_thread = std::this_thread::get_id();

bool on_worker() { return std::this_thread::get_id() != main_thread; }

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  // With 2 left, a worker's next two requests read 2 and 1 and pass; the third reads 0 and throws,
  // leaving -1, which turns the failures off again.
  if (on_worker() && worker_allocations_left.load() >= 0 &&
      worker_allocations_left.fetch_sub(1) <= 0)
    throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  ++live_allocations;
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p != nullptr) --live_allocations;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

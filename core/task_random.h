// The random draws of one parallel task.
//
// In parallel mode every independent task (a one-versus-rest class, a
// cross-validation fold, a single problem) draws from a generator of its own,
// std::minstd_rand, instead of the one std::rand stream that tasks running at
// once would share in an order decided by the scheduler. minstd_rand is fully
// specified by the standard (x <- 48271 x mod 2^31 - 1), so the draws, and so
// the results, are the same on every machine and library.
//
// SEEDS. Task i seeds its generator with 1 + i + 1000003 * s mod 2^31 - 1, s
// the seed of the enclosing task on this thread (0 outside any task): task i
// at the top level gets i + 1 (the standard maps seed 0 to 1, hence the + 1),
// and class i of fold f gets a seed of its own rather than the one class i of
// every other fold uses. Nesting depends on the calls, not on the threads, so
// the seeds are the same for every thread count. The draws are non-negative
// ints (1 .. 2^31 - 2), as the shuffle expects.
#pragma once

#include <cstdint>
#include <random>

#include "solvers/sparse_rows.h"
#include "solvers/task_pool.h"  // enclosing_task_seed

class task_random_source {
 public:
  explicit task_random_source(int task_index)
      : previous_seed_(enclosing_task_seed()),
        seed_(static_cast<std::uint32_t>(
            (1 + static_cast<std::uint64_t>(task_index) + 1000003ull * previous_seed_) %
            2147483647ull)),
        generator_(seed_),
        guard_({draw, &generator_}) {
    enclosing_task_seed() = seed_;
  }
  ~task_random_source() { enclosing_task_seed() = previous_seed_; }
  task_random_source(const task_random_source&) = delete;
  task_random_source& operator=(const task_random_source&) = delete;

 private:
  static int draw(void* context) {
    return static_cast<int>((*static_cast<std::minstd_rand*>(context))());
  }

  std::uint32_t previous_seed_;
  std::uint32_t seed_;
  std::minstd_rand generator_;
  scoped_random_source guard_;
};

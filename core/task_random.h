// The random draws of one parallel task.
//
// In parallel mode every independent task (a one-versus-rest class, a
// cross-validation fold, a single problem) draws from a generator of its own,
// std::minstd_rand seeded with its index + 1, instead of the one std::rand
// stream that tasks running at once would share in an order decided by the
// scheduler. minstd_rand is fully specified by the standard (x <- 48271 x mod
// 2^31 - 1), so the draws, and so the results, are the same on every machine
// and library. The seed is index + 1 because the standard maps seed 0 to 1.
// Its values lie in 1 .. 2^31 - 2, non-negative ints as the shuffle expects.
#pragma once

#include <random>

#include "solvers/sparse_rows.h"

class task_random_source {
 public:
  explicit task_random_source(int task_index)
      : generator_(static_cast<std::minstd_rand::result_type>(task_index) + 1u),
        guard_({draw, &generator_}) {}
  task_random_source(const task_random_source&) = delete;
  task_random_source& operator=(const task_random_source&) = delete;

 private:
  static int draw(void* context) {
    return static_cast<int>((*static_cast<std::minstd_rand*>(context))());
  }

  std::minstd_rand generator_;
  scoped_random_source guard_;
};

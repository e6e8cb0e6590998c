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
// the task seed of the parent context (0 outside any task): task i at the top
// level gets i + 1 (the standard maps seed 0 to 1, hence the + 1), and class i
// of fold f gets a seed of its own rather than the one class i of every other
// fold uses. The seed passes down the contexts, which follow the calls, not the
// threads, so the seeds are the same for every thread count. The draws are
// non-negative ints (1 .. 2^31 - 2), as the shuffle expects.
#pragma once

#include <cstdint>
#include <random>

#include "solvers/solve_context.h"

// A child of parent drawing from task task_index's generator, the seed its
// children derive theirs from. Holds the generator its context draws from, so
// it must outlive every use of context().
class task_random_source {
 public:
  task_random_source(const solve_context& parent, int task_index)
      : context_(parent), generator_(seed_of(parent.task_seed, task_index)) {
    context_.task_seed = seed_of(parent.task_seed, task_index);
    context_.random = {draw, &generator_};
  }
  task_random_source(const task_random_source&) = delete;
  task_random_source& operator=(const task_random_source&) = delete;

  const solve_context& context() const { return context_; }

 private:
  static std::uint32_t seed_of(std::uint32_t parent_seed, int task_index) {
    return static_cast<std::uint32_t>(
        (1 + static_cast<std::uint64_t>(task_index) + 1000003ull * parent_seed) % 2147483647ull);
  }
  static int draw(void* context) {
    return static_cast<int>((*static_cast<std::minstd_rand*>(context))());
  }

  solve_context context_;
  std::minstd_rand generator_;
};

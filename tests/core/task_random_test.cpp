// The per-task generators of the parallel mode: fixed draws, seeds of their
// own for nested tasks, and the same seeds wherever a pool runs a task.
#include "core/task_random.h"

#include <gtest/gtest.h>

#include <vector>

#include "solvers/task_pool.h"

namespace {

// A class inside a fold seeds from the fold's seed whether it runs inline or
// on a nested pool's worker, which starts with no enclosing seed of its own:
// -n 64 gave another cross-validation accuracy than -n 4 for that reason.
TEST(task_random, nested_tasks_seed_alike_inline_and_on_nested_workers) {
  auto first_draws = [](int threads) {
    std::vector<int> draws(9);
    run_tasks(3, threads, [&](int fold) {
      task_random_source fold_source(fold);
      run_tasks(3, threads, [&](int k) {
        task_random_source class_source(k);
        draws[static_cast<std::size_t>(3 * fold + k)] = draw_random();
      });
    });
    return draws;
  };
  const std::vector<int> inline_draws = first_draws(1);
  for (int threads : {4, 9, 64}) EXPECT_EQ(first_draws(threads), inline_draws) << threads;
}

// minstd_rand is fixed by the standard: x1 = 48271 * seed mod (2^31 - 1).
TEST(task_random, task_generator_draws_are_fixed_by_the_standard) {
  {
    task_random_source source(0);
    EXPECT_EQ(draw_random(), 48271);
    EXPECT_EQ(draw_random(), 182605794);
  }
  task_random_source source(4);
  EXPECT_EQ(draw_random(), 48271 * 5);
}

// Class i of fold f must not replay the draws of class i of every other fold.
TEST(task_random, nested_task_generators_differ_from_their_siblings) {
  auto first_draw = [](int outer, int inner) {
    task_random_source fold(outer);
    task_random_source task(inner);
    return draw_random();
  };
  EXPECT_NE(first_draw(0, 2), first_draw(1, 2));
  EXPECT_EQ(first_draw(1, 2), first_draw(1, 2));
  task_random_source top(0);  // the enclosing seed was restored: top level again
  EXPECT_EQ(draw_random(), 48271);
}

}  // namespace

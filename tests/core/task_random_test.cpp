// The per-task generators of the parallel mode: fixed draws, seeds of their
// own for nested tasks, and the same seeds wherever a pool runs a task.
#include "core/task_random.h"

#include <gtest/gtest.h>

#include <vector>

#include "solvers/task_pool.h"

namespace {

// A class inside a fold seeds from the fold's seed whether it runs inline or
// on a nested pool's worker, whose context must carry the fold's seed: -n 64
// gave another cross-validation accuracy than -n 4 when it did not.
TEST(task_random, nested_tasks_seed_alike_inline_and_on_nested_workers) {
  auto first_draws = [](int threads) {
    std::vector<int> draws(9);
    run_tasks(solve_context(), 3, threads, [&](int fold, const solve_context& fold_task) {
      const task_random_source fold_source(fold_task, fold);
      run_tasks(fold_source.context(), 3, threads, [&](int k, const solve_context& class_task) {
        const task_random_source class_source(class_task, k);
        draws[static_cast<std::size_t>(3 * fold + k)] = class_source.context().draw();
      });
    });
    return draws;
  };
  const std::vector<int> inline_draws = first_draws(1);
  for (int threads : {4, 9, 64}) EXPECT_EQ(first_draws(threads), inline_draws) << threads;
}

// minstd_rand is fixed by the standard: x1 = 48271 * seed mod (2^31 - 1).
TEST(task_random, task_generator_draws_are_fixed_by_the_standard) {
  const solve_context root;
  {
    const task_random_source source(root, 0);
    EXPECT_EQ(source.context().draw(), 48271);
    EXPECT_EQ(source.context().draw(), 182605794);
  }
  const task_random_source source(root, 4);
  EXPECT_EQ(source.context().draw(), 48271 * 5);
}

// Class i of fold f must not replay the draws of class i of every other fold.
TEST(task_random, nested_task_generators_differ_from_their_siblings) {
  const solve_context root;
  auto first_draw = [&](int outer, int inner) {
    const task_random_source fold(root, outer);
    const task_random_source task(fold.context(), inner);
    return task.context().draw();
  };
  EXPECT_NE(first_draw(0, 2), first_draw(1, 2));
  EXPECT_EQ(first_draw(1, 2), first_draw(1, 2));
  const task_random_source top(root, 0);  // the parent's seed is untouched: top level again
  EXPECT_EQ(top.context().draw(), 48271);
}

}  // namespace

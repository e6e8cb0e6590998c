// A worker that runs out of memory: the failure reaches the caller's thread as
// std::bad_alloc after every worker has ended, and nothing the call made stays
// allocated. An operator new that fails on worker threads only, after a given
// number of their allocations, injects the failure at every point of a task:
// its first array, its solver's work vectors, the middle of its solve.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/progress.h"
#include "solvers/task_pool.h"
#include "support/contexts.h"
#include "support/sample_data.h"
#include "worker_failing_allocator.h"

namespace {

owned_samples four_classes() {
  owned_samples data = owned_samples::random(400, 30, 6, 17);
  for (int i = 0; i < data.set.count; ++i) data.labels[i] = 1 + (i * 7 + i / 3) % 4;
  return data;
}

// Fails the worker allocation number `after` (0: the first) of one call.
struct failing_workers {
  explicit failing_workers(long after) { worker_allocations_left = after; }
  ~failing_workers() { worker_allocations_left = -1; }
};

const long failure_points[] = {0, 1, 2, 5, 20};

TEST(parallel_out_of_memory, worker_failure_reaches_the_caller_with_nothing_left_allocated) {
  const owned_samples data = four_classes();
  for (int type : {L2_LR, L2LOSS_SVM_DUAL, L2LOSS_SVM, L1LOSS_SVM_DUAL, L2_LS, L2_EXP}) {
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    for (long after : failure_points) {
      const solve_context silent = context_with_sink(quiet_sink());
      const long before = live_allocations.load();
      {
        failing_workers fail(after);
        EXPECT_THROW(classifier_ptr(train_classifier(
                         under(silent, {&data.set, &params, execution_of_threads(4)}))),
                     std::bad_alloc)
            << "type " << type << ", failing worker allocation " << after;
      }
      EXPECT_EQ(live_allocations.load(), before)
          << "type " << type << ", failing worker allocation " << after;
    }
  }
}

TEST(parallel_out_of_memory, failing_fold_reaches_the_caller_with_nothing_left_allocated) {
  const owned_samples data = four_classes();
  const solver_params params{L2LOSS_SVM_DUAL, 0.01, 1, 0, nullptr, nullptr};
  std::vector<int> predicted(static_cast<std::size_t>(data.set.count));
  for (long after : failure_points) {
    const solve_context silent = context_with_sink(quiet_sink());
    const long before = live_allocations.load();
    {
      failing_workers fail(after);
      EXPECT_THROW(cross_validate(under(silent, {&data.set, &params, execution_of_threads(4)}), 5,
                                  predicted.data()),
                   std::bad_alloc)
          << "failing worker allocation " << after;
    }
    EXPECT_EQ(live_allocations.load(), before) << "failing worker allocation " << after;
  }
}

// The same calls without a failure train normally: the failures above come
// from the injection, not from the data.
TEST(parallel_out_of_memory, the_same_calls_succeed_without_the_injection) {
  const owned_samples data = four_classes();
  const solver_params params{L2LOSS_SVM_DUAL, 0.01, 1, 0, nullptr, nullptr};
  const solve_context silent = context_with_sink(quiet_sink());
  classifier_ptr model(
      train_classifier(under(silent, {&data.set, &params, execution_of_threads(4)})));
  EXPECT_EQ(model->nr_class, 4);
  std::vector<int> predicted(static_cast<std::size_t>(data.set.count), -99);
  cross_validate(under(silent, {&data.set, &params, execution_of_threads(4)}), 5, predicted.data());
  for (int label : predicted) EXPECT_NE(label, -99);
}

}  // namespace

// The ordered reduction: partial vectors and sums added in block order, bit
// for bit, however the blocks run (in order, in reverse, inline, on pools of
// any size), on values whose sum depends on the order.
#include "solvers/ordered_reduction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "solvers/task_pool.h"
#include "support/reverse_executor.h"

namespace {

const int blocks = 13;
const int length = 40;

// Magnitudes from 1 to 2^60 with both signs: adding them in another order
// rounds differently.
double part(int b, int j) {
  const double sign = (b * 7 + j * 3) % 5 < 2 ? -1.0 : 1.0;
  return sign * std::ldexp(1.0 + 0.001 * ((b * 31 + j * 17) % 997), (b * 23 + j * 11) % 61);
}

double in_block_order(int j) {
  double total = part(0, j);
  for (int b = 1; b < blocks; ++b) total += part(b, j);
  return total;
}

TEST(ordered_reduction, adds_the_blocks_in_block_order_however_they_run) {
  // The values have power: the reverse order gives other bits somewhere.
  bool order_matters = false;
  for (int j = 0; j < length; ++j) {
    double reverse = part(blocks - 1, j);
    for (int b = blocks - 2; b >= 0; --b) reverse += part(b, j);
    order_matters = order_matters || reverse != in_block_order(j);
  }
  ASSERT_TRUE(order_matters);
  double sum_in_order = 0;
  for (int b = 0; b < blocks; ++b) sum_in_order += part(b, 5);

  task_pool_executor pools[] = {
      task_pool_executor(solve_context(), 1), task_pool_executor(solve_context(), 2),
      task_pool_executor(solve_context(), 4), task_pool_executor(solve_context(), 15)};
  reverse_executor reversed(true), reversed_inline(false);
  std::vector<row_block_executor*> executors = {&reversed, &reversed_inline};
  for (task_pool_executor& pool : pools) executors.push_back(&pool);
  for (row_block_executor* executor : executors) {
    SCOPED_TRACE(executor->concurrent() ? "concurrent" : "inline");
    ordered_reduction reduction(blocks, length, executor);
    std::atomic<int> dirty_targets{0};
    std::vector<std::atomic<int>> fills(blocks);
    for (int round = 0; round < 2; ++round) {  // the scratch is zeros again for the next call
      std::vector<double> out(length, 1e300);  // out is written whole
      reduction.add_vectors(
          [&](int b, double* target) {
            ++fills[b];
            for (int j = 0; j < length; ++j) {
              if (target[j] != 0) ++dirty_targets;
              target[j] += part(b, j);
            }
          },
          out.data());
      for (int j = 0; j < length; ++j) {
        const double expected = in_block_order(j);
        EXPECT_EQ(std::memcmp(&out[j], &expected, sizeof expected), 0)
            << "round " << round << ", entry " << j << ": " << out[j] << " for " << expected;
      }
      EXPECT_EQ(reduction.add_values([](int b) { return part(b, 5); }), sum_in_order);
    }
    EXPECT_EQ(dirty_targets, 0);
    for (int b = 0; b < blocks; ++b) EXPECT_EQ(fills[b], 2) << "block " << b;
  }
}

}  // namespace

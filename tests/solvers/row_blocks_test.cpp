// The row blocks of the parallel mode: the block count rule, and products and
// sums that do not depend on how the blocks are run (in order, in reverse, on
// threads or inline), that stay within rounding of the serial loops, and whose
// per-row results are the serial ones bit for bit.
#include "solvers/row_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "solvers/task_pool.h"
#include "support/reverse_executor.h"
#include "support/sample_data.h"
#include "support/thread_processes.h"

namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(row_blocks, block_count_depends_on_the_data_only) {
  struct count_case {
    int rows, features, nonzeros_per_row, blocks;
  };
  // B = max(1, min(64, rows / 16, nnz / (8 n))).
  for (count_case c : {count_case{10, 5, 3, 1},         // fewer than 16 rows a block
                       count_case{200, 10, 8, 12},      // rows / 16
                       count_case{2000, 50, 10, 45},    // nnz / 8n
                       count_case{5000, 10, 9, 64},     // the most
                       count_case{300, 1000, 2, 1}}) {  // wide and sparse: partials too big
    owned_samples data = owned_samples::random(c.rows, c.features, c.nonzeros_per_row, 3);
    long nonzeros = 0;
    for (int i = 0; i < data.set.count; ++i)
      for (const feature_entry* e = data.set.rows[i]; e->index != -1; ++e) ++nonzeros;
    const long expected =
        std::max(1L, std::min({64L, static_cast<long>(c.rows) / 16, nonzeros / (8L * c.features)}));
    EXPECT_EQ(row_block_count(data.set), expected) << c.rows << " x " << c.features;
    EXPECT_EQ(row_block_count(data.set), c.blocks) << c.rows << " x " << c.features;
    // Counted in chunks on an executor's threads, a chunk lost or counted
    // twice would give another B, and so other bits, only where threads run.
    reverse_executor threads(true);
    EXPECT_EQ(row_block_count(data.set, &threads), c.blocks) << c.rows << " x " << c.features;
    // The driver starts no more threads than this bound, so it must not be below B.
    EXPECT_GE(row_block_bound(data.set), c.blocks) << c.rows << " x " << c.features;
  }
}

struct results {
  std::vector<double> times, transpose, flagged_transpose, flagged_times;
  double sum = 0;
};

results compute(const sample_set& set, row_block_executor* executor, const std::vector<double>& v,
                const std::vector<double>& u, const std::vector<int>& flags) {
  row_blocks rows(&set, executor);
  results r;
  r.times.assign(static_cast<std::size_t>(set.count), 0);
  rows.times(v.data(), r.times.data());
  r.transpose.assign(static_cast<std::size_t>(set.feature_count), 7);
  rows.transpose_times(u.data(), r.transpose.data());
  // Twice: the partial vectors must come back zeroed for the next product.
  rows.transpose_times(u.data(), r.transpose.data());
  r.flagged_times.assign(static_cast<std::size_t>(set.count), -1);
  rows.times(v.data(), r.flagged_times.data(), flags.data());
  r.flagged_transpose.assign(static_cast<std::size_t>(set.feature_count), 7);
  rows.transpose_times(u.data(), r.flagged_transpose.data(), flags.data());
  r.sum = rows.sum([&](int i) { return u[static_cast<std::size_t>(i)] * 1e-3; });
  return r;
}

TEST(row_blocks, products_do_not_depend_on_how_the_blocks_run_and_meet_the_serial_ones) {
  owned_samples data = owned_samples::random(3000, 40, 12, 5);
  ASSERT_GT(row_block_count(data.set), 8);
  std::vector<double> v(40), u(3000);
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = std::sin(1.0 + static_cast<double>(j));
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = std::cos(0.3 * static_cast<double>(i));
  std::vector<int> flags(3000);
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = (i * 7) % 3 == 0;

  const results serial = compute(data.set, nullptr, v, u, flags);
  reverse_executor concurrent(true), in_place(false);
  const results blocked = compute(data.set, &concurrent, v, u, flags);
  const results inline_blocks = compute(data.set, &in_place, v, u, flags);

  // Concurrent and inline runs: the same arithmetic in the same order.
  EXPECT_TRUE(same_bits(blocked.transpose, inline_blocks.transpose));
  EXPECT_TRUE(same_bits(blocked.flagged_transpose, inline_blocks.flagged_transpose));
  EXPECT_EQ(blocked.sum, inline_blocks.sum);
  // Per-row dot products are the serial ones exactly, flagged rows only.
  EXPECT_TRUE(same_bits(blocked.times, serial.times));
  for (std::size_t i = 0; i < flags.size(); ++i)
    EXPECT_EQ(blocked.flagged_times[i], flags[i] ? serial.times[i] : -1.0) << i;
  // Sums regrouped by block: within rounding of the serial loop.
  for (std::size_t j = 0; j < v.size(); ++j) {
    EXPECT_NEAR(blocked.transpose[j], serial.transpose[j], 1e-12 * 3000) << j;
    EXPECT_NEAR(blocked.flagged_transpose[j], serial.flagged_transpose[j], 1e-12 * 3000) << j;
  }
  EXPECT_NEAR(blocked.sum, serial.sum, 1e-12);

  // An independent X^T u over the flagged rows, from the dense rows.
  std::vector<double> expected(40, 0.0);
  for (int i = 0; i < data.set.count; ++i) {
    if (!flags[static_cast<std::size_t>(i)]) continue;
    const std::vector<double> x = dense_row(data.set, i);
    for (std::size_t j = 0; j < x.size(); ++j) expected[j] += u[static_cast<std::size_t>(i)] * x[j];
  }
  for (std::size_t j = 0; j < expected.size(); ++j)
    EXPECT_NEAR(blocked.flagged_transpose[j], expected[j], 1e-9) << j;
}

// A Hessian product in one pass against its three steps, in both blocked
// runs, with and without flags: the same bits.
TEST(row_blocks, gram_times_is_times_scaling_and_transpose_times_bit_for_bit) {
  owned_samples data = owned_samples::random(3000, 40, 12, 9);
  std::vector<double> v(40), weight(3000);
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = std::sin(2.0 + static_cast<double>(j));
  for (std::size_t i = 0; i < weight.size(); ++i) weight[i] = 0.5 + std::cos(0.7 * i) * 0.25;
  std::vector<int> flags(3000);
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = (i * 5) % 4 != 0;
  reverse_executor concurrent(true), in_place(false);
  for (row_block_executor* executor :
       {static_cast<row_block_executor*>(&concurrent), static_cast<row_block_executor*>(&in_place)})
    for (const int* chosen :
         {static_cast<const int*>(nullptr), static_cast<const int*>(flags.data())}) {
      row_blocks rows(&data.set, executor);
      std::vector<double> t(3000), expected(40), fused(40, 7.0);
      rows.times(v.data(), t.data(), chosen);
      for (std::size_t i = 0; i < t.size(); ++i) t[i] = weight[i] * t[i];
      rows.transpose_times(t.data(), expected.data(), chosen);
      for (int round = 0; round < 2; ++round)  // the partials must come back zeroed
        rows.gram_times(
            v.data(), fused.data(), [&](int i, double dot) { return weight[i] * dot; }, chosen);
      EXPECT_TRUE(same_bits(fused, expected))
          << (executor->concurrent() ? "concurrent" : "inline") << (chosen ? ", flags" : "");
    }
}

// The blocks spread over processes (here threads standing for them), each
// holding only its own blocks' rows: every process ends with the bits of
// one process running all blocks, for any count of processes, more
// processes than blocks included, and threads within each.
TEST(row_blocks, spread_over_processes_gives_the_bits_of_one_process) {
  owned_samples data = owned_samples::random(3000, 40, 12, 5);
  const int blocks = row_block_count(data.set);
  ASSERT_GT(blocks, 8);
  std::vector<double> v(40), u(3000);
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = std::sin(1.0 + static_cast<double>(j));
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = std::cos(0.3 * static_cast<double>(i));
  std::vector<int> flags(3000);
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = (i * 7) % 3 == 0;
  reverse_executor one_process(true);
  const results expected = compute(data.set, &one_process, v, u, flags);

  for (int processes : {1, 2, 3, 7, blocks + 3}) {
    for (int threads : {1, 3}) {
      thread_processes all(processes);
      std::vector<results> got(static_cast<std::size_t>(processes));
      std::vector<int> counted(static_cast<std::size_t>(processes));
      std::vector<std::thread> running;
      for (int r = 0; r < processes; ++r) {
        running.emplace_back([&, r] {
          thread_processes::process distribution(&all, r);
          // Only this process's rows: a row of another would be read as null.
          int first, end;
          distribution.local_blocks(blocks, &first, &end);
          owned_samples own = data;
          const int begin = row_block_begin(first, blocks, own.set.count);
          const int stop = row_block_begin(end, blocks, own.set.count);
          for (int i = 0; i < own.set.count; ++i)
            if (i < begin || i >= stop) own.row_pointers[i] = nullptr;
          task_pool_executor executor(solve_context(), threads, &distribution);
          counted[r] = row_block_count(own.set, &executor);
          got[r] = compute(own.set, &executor, v, u, flags);
          // Only the rows held have their values.
          for (int i = 0; i < own.set.count; ++i)
            if (i < begin || i >= stop) {
              got[r].times[i] = expected.times[i];
              got[r].flagged_times[i] = expected.flagged_times[i];
            }
        });
      }
      for (std::thread& thread : running) thread.join();
      for (int r = 0; r < processes; ++r) {
        SCOPED_TRACE("process " + std::to_string(r) + " of " + std::to_string(processes) + ", " +
                     std::to_string(threads) + " threads");
        EXPECT_EQ(counted[r], blocks);
        EXPECT_TRUE(same_bits(got[r].transpose, expected.transpose));
        EXPECT_TRUE(same_bits(got[r].flagged_transpose, expected.flagged_transpose));
        EXPECT_TRUE(same_bits(got[r].times, expected.times));
        EXPECT_TRUE(same_bits(got[r].flagged_times, expected.flagged_times));
        EXPECT_EQ(std::memcmp(&got[r].sum, &expected.sum, sizeof(double)), 0);
      }
    }
  }
}

}  // namespace

#include "matlab/read/compressed_columns.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "support/sample_data.h"

namespace {

struct columns {
  std::vector<std::int64_t> jc, ir;
  std::vector<double> pr;
};

// The matrix as (column, row, value) in column order and, within a column,
// in row order: what compressed columns must hold.
std::vector<std::tuple<std::size_t, std::int64_t, double>> reference(const sample_set& set,
                                                                     std::size_t width) {
  std::vector<std::tuple<std::size_t, std::int64_t, double>> entries;
  for (std::size_t j = 1; j <= width; ++j)
    for (int i = 0; i < set.count; ++i)
      for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
        if (static_cast<std::size_t>(e->index) == j && e->value != 0)
          entries.emplace_back(j - 1, i, e->value);
  return entries;
}

std::size_t stored(const sample_set& set, std::size_t width) {
  std::size_t count = 0;
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) count += kept_entry(e, width);
  return count;
}

// Every thread count must give the one-pass layout: the same column starts,
// and row indices ascending within each column, with zeros and features
// beyond the width left out; widths that cut the features, thread counts
// above the row count, and ranges of a few entries so many threads run.
TEST(compressed_columns, every_thread_count_gives_the_one_pass_layout) {
  owned_samples samples = owned_samples::random(300, 60, 12, 4);
  for (int i = 0; i < samples.set.count; i += 7) samples.set.rows[i][0].value = 0;  // stored zeros
  for (std::size_t width : {std::size_t{60}, std::size_t{25}, std::size_t{1}, std::size_t{0}}) {
    const auto expected = reference(samples.set, width);
    const std::size_t count = stored(samples.set, width);
    ASSERT_EQ(count, expected.size());
    for (int nr_thread : {1, 2, 3, 8, 500}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(nr_thread) +
                   " threads");
      columns out{std::vector<std::int64_t>(width + 1, -7),
                  std::vector<std::int64_t>(count + 1, -7), std::vector<double>(count + 1, -7)};
      fill_compressed_columns(samples.set, width, count, nr_thread, out.jc.data(), out.ir.data(),
                              out.pr.data(), 10);
      ASSERT_EQ(out.jc[0], 0);
      ASSERT_EQ(out.jc[width], static_cast<std::int64_t>(count));
      std::size_t k = 0;
      for (std::size_t j = 0; j < width; ++j) {
        ASSERT_LE(out.jc[j], out.jc[j + 1]);
        for (std::int64_t at = out.jc[j]; at < out.jc[j + 1]; ++at, ++k) {
          ASSERT_EQ(std::make_tuple(j, out.ir[at], out.pr[at]), expected[k]) << "entry " << at;
        }
      }
      EXPECT_EQ(out.ir[count], -7);  // nothing written past the end
    }
  }
}

}  // namespace

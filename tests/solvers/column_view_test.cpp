// The samples by feature, against the dense matrix they come from.
#include "solvers/column_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/sample_data.h"

TEST(ColumnView, EachColumnListsItsSamplesInOrderWithTheirValues) {
  // A column no sample holds (feature 3), a row without entries (sample 2)
  // and the bias column, which every row holds.
  const std::vector<std::vector<double>> dense = {
      {1, 0, 0, 2}, {0, -3, 0, 0}, {0, 0, 0, 0}, {4, 5, 0, 6}};
  const owned_samples data = owned_samples::from_dense(dense, {1, -1, 1, -1}, 1.0);
  const column_view view = make_column_view(data.set);
  ASSERT_EQ(view.feature_count, data.set.feature_count);
  ASSERT_EQ(view.sample_count, 4);
  for (int j = 0; j < view.feature_count; ++j) {
    std::vector<double> column(4, 0.0);
    int last = -1;
    for (std::size_t e = view.begin(j); e < view.end(j); ++e) {
      EXPECT_GT(view.samples[e], last) << "column " << j;
      last = view.samples[e];
      column[view.samples[e]] = view.values[e];
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(column[i], dense_row(data.set, i)[j]) << i << ", " << j;
  }
  EXPECT_EQ(view.begin(2), view.end(2));
  EXPECT_EQ(view.end(4) - view.begin(4), 4u);  // the bias
  EXPECT_EQ(column_view_bytes(view.samples.size(), view.feature_count),
            view.samples.size() * (sizeof(int) + sizeof(double)) + 6 * sizeof(std::size_t));
}

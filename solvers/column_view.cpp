/*
 * Transposes sparse rows, each ended by index -1, into column arrays by counting, prefix-summing
 * and filling, and computes the bytes those arrays take. Row indices must lie in 1 ..
 * feature_count.
 */
#include "solvers/column_view.h"

column_view make_column_view(const sample_set& set) {
  column_view view;
  view.sample_count = set.count;
  view.feature_count = set.feature_count;
  view.starts.assign(static_cast<std::size_t>(set.feature_count) + 1, 0);
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) ++view.starts[e->index];
  // The 1-based index already put column j's count in starts[j + 1], so counts 2, 0, 3 turn {0, 2,
  // 0, 3} into {0, 2, 2, 5}.
  for (int j = 0; j < set.feature_count; ++j) view.starts[j + 1] += view.starts[j];
  const std::size_t entries = view.starts[static_cast<std::size_t>(set.feature_count)];
  view.samples.resize(entries);
  view.values.resize(entries);
  // Where each column's next entry goes while it fills.
  std::vector<std::size_t> next(view.starts.begin(), view.starts.end() - 1);
  // Visiting rows in ascending order keeps each column sorted by sample.
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
      const std::size_t slot = next[static_cast<std::size_t>(e->index) - 1]++;
      view.samples[slot] = i;
      view.values[slot] = e->value;
    }
  return view;
}

std::uint64_t column_view_bytes(std::uint64_t entry_count, int feature_count) {
  return entry_count * (sizeof(int) + sizeof(double)) +
         (static_cast<std::uint64_t>(feature_count) + 1) * sizeof(std::size_t);
}

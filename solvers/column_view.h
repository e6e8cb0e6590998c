// The samples by feature: what the coordinate-descent solvers of the
// L1-regularised types sweep over. Column j (feature j + 1) lists the samples
// holding a non-zero entry of that feature, in sample order, with its value;
// the bias entry, when the rows carry one, is an ordinary column (the last).
//
// Built once per training from the rows, in two passes over the entries (one
// counts each column, one fills it), into three flat arrays: the memory is
// that of the entries (an int and a double each) plus a size_t per column
// (column_view_bytes). The view is label-free, so every one-versus-rest
// problem of a training can share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solvers/records.h"

struct column_view {
  int sample_count = 0;
  int feature_count = 0;  // columns, the bias column included
  // Column j holds entries starts[j] .. starts[j + 1] - 1 of samples and values.
  std::vector<std::size_t> starts;
  std::vector<int> samples;
  std::vector<double> values;

  std::size_t begin(int j) const { return starts[static_cast<std::size_t>(j)]; }
  std::size_t end(int j) const { return starts[static_cast<std::size_t>(j) + 1]; }
};

// The view of set's rows; throws std::bad_alloc when memory runs out.
column_view make_column_view(const sample_set& set);

// What make_column_view allocates for entry_count entries and feature_count
// columns, for the memory refusal.
std::uint64_t column_view_bytes(std::uint64_t entry_count, int feature_count);

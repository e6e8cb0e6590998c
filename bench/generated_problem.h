// Text-like sparse problems for benchmarks: power-law column frequencies,
// unit-length rows, labels from a hidden hyperplane. Deterministic per seed.
#pragma once

#include <cstdint>
#include <vector>

#include "solvers/records.h"

struct generated_problem {
  std::vector<int> labels;
  std::vector<feature_entry> entries;  // all rows back to back, each ended by index -1
  std::vector<feature_entry*> rows;
  sample_set set{};
  long long nonzeros = 0;  // stored values, terminators not counted
};

// Rows carry a bias entry of value 1 at index features + 1 when with_bias is set.
// With classes > 2 the labels are 1 .. classes, from one hyperplane per class.
generated_problem generate_problem(int rows, int features, int nonzeros_per_row, std::uint32_t seed,
                                   bool with_bias = true, int classes = 2);

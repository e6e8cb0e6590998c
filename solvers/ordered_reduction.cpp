#include "solvers/ordered_reduction.h"

#include <cstdint>

ordered_reduction::ordered_reduction(int blocks, int length, row_block_executor* executor)
    : blocks_(blocks), length_(length), executor_(executor) {
  if (executor == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(length);
  partials_.resize(concurrent() ? n * static_cast<std::size_t>(blocks) : n);
  sums_.resize(static_cast<std::size_t>(blocks));
}

void ordered_reduction::add_range(int range, double* out) {
  const int n = length_;
  const int first = static_cast<int>(static_cast<std::int64_t>(range) * n / blocks_);
  const int end = static_cast<int>(static_cast<std::int64_t>(range + 1) * n / blocks_);
  const std::size_t stride = static_cast<std::size_t>(n);
  double* partials = partials_.data();
  for (int j = first; j < end; ++j) {
    double total = partials[j];
    for (int b = 1; b < blocks_; ++b) total += partials[stride * static_cast<std::size_t>(b) + j];
    out[j] = total;
  }
}

void ordered_reduction::add_partial(double* out) {
  double* partials = partials_.data();
  for (int j = 0; j < length_; ++j) {
    out[j] += partials[j];
    partials[j] = 0;
  }
}

/*
 * Combines the blocks' partial vectors, which lie one after another in one buffer, length_ entries
 * apart. The constructor sizes the buffer once for the mode in use, and the header's templates
 * fill it before calling an adder here. Threads split the work by feature, so they write disjoint
 * entries while each entry still adds its blocks in order.
 */
#include "solvers/ordered_reduction.h"

#include <algorithm>
#include <cstdint>

ordered_reduction::ordered_reduction(int blocks, int length, row_block_executor* executor)
    : blocks_(blocks),
      length_(length),
      executor_(executor),
      distribution_(executor != nullptr ? executor->distribution() : nullptr) {
  // Must come before concurrent(), which dereferences the executor.
  if (executor == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(length);
  std::size_t vectors = concurrent() ? static_cast<std::size_t>(blocks) : 1;
  if (distribution_ != nullptr) {
    distribution_->local_blocks(blocks, &first_local_, &end_local_);
    // Reads the block range that local_blocks has just set.
    vectors = first_in_chain_inline() ? 2 : static_cast<std::size_t>(end_local_ - first_local_);
  }
  partials_.resize(n * vectors);
  sums_.resize(static_cast<std::size_t>(blocks));
}

// A process's ranges come one after another down the chain: on threads only
// when a range is long enough to repay a pool run.
void ordered_reduction::add_local_partials(double* running, int first, int end) {
  const int local = end_local_ - first_local_;
  if (local == 0) return;
  constexpr int least_entries_per_piece = 4096;
  // A range of 16384 entries gives 4 pieces if there are that many blocks; under 8192 it stays
  // whole.
  const int pieces =
      concurrent() ? std::max(1, std::min(blocks_, (end - first) / least_entries_per_piece)) : 1;
  const std::size_t stride = static_cast<std::size_t>(length_);
  const double* partials = partials_.data();
  auto add_piece = [&](int c) {
    const int piece_first =
        first + static_cast<int>(static_cast<std::int64_t>(c) * (end - first) / pieces);
    const int piece_end =
        first + static_cast<int>(static_cast<std::int64_t>(c + 1) * (end - first) / pieces);
    for (int j = piece_first; j < piece_end; ++j) {
      double total = running[j];
      for (int k = 0; k < local; ++k) total += partials[stride * static_cast<std::size_t>(k) + j];
      running[j] = total;
    }
  };
  run_blocks(executor_, pieces, add_piece);
}

void ordered_reduction::add_range(int range, double* out) {
  const int n = length_;
  // Multiplied in 64 bits before dividing: 10 entries over 4 blocks split at 0, 2, 5, 7, 10,
  // without gaps or overlap.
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
    // The next block's fill adds into this vector, so it must find zeros.
    partials[j] = 0;
  }
}

// The L1 solvers' work over all samples, and their per-feature sums, on fixed
// blocks, so that a result is the same bits for every thread count.
//
// SAMPLE BLOCKS. The l samples are cut into B consecutive blocks, block b
// covering floor(b l / B) .. floor((b + 1) l / B) - 1, with
//
//   B = max(1, min(64, l / 4096))
//
// a constant of the data, never of the thread count. sum(term) adds each
// block's samples left to right, then the block sums in block order (0 + s_0
// + s_1 + ...). Serial and parallel modes use the same blocks (the serial
// mode runs them inline, in order): under the same draws of the sweeps'
// orders the weights are the same bits in both modes.
// The coordinate-descent solvers only ever reduce scalars over samples, never
// a weight-length vector, so B costs B doubles, not the B partial vectors of
// the trust-region types' row blocks. 4096 samples a block: on the names rows
// (6402) blocks of 1024 on 15 threads took 20% longer than inline, the hand-over
// outweighing an exp or two a sample; a set below 8192 samples is one block,
// run inline. 64 blocks keep 15 threads evenly busy.
//
// FEATURE RANGES. each_range(count, body) splits 0 .. count - 1 into B ranges
// for work whose result per item does not depend on the others (a column's
// sums, read from the column alone): deterministic whatever the split.
#pragma once

#include <algorithm>
#include <vector>

#include "solvers/row_block_executor.h"

inline int l1_block_count(int sample_count) {
  return std::max(1, std::min(64, sample_count / 4096));
}

class l1_blocks {
 public:
  // executor nullptr: the blocks run inline, in order. Borrowed.
  l1_blocks(int sample_count, row_block_executor* executor)
      : count_(sample_count),
        blocks_(l1_block_count(sample_count)),
        executor_(executor),
        sums_(static_cast<std::size_t>(blocks_)) {}

  // body(first, last) for each block's samples first .. last - 1.
  template <class body_type>
  void each(body_type body) {
    each_range(count_, body);
  }
  // The sum of term(i) over every sample, in the order above.
  template <class term_type>
  double sum(term_type term) {
    double* sums = sums_.data();
    each_block([&](int b) {
      double block_total = 0;
      for (int i = begin(b, count_); i < begin(b + 1, count_); ++i) block_total += term(i);
      sums[b] = block_total;
    });
    double total = 0;
    for (double s : sums_) total += s;
    return total;
  }
  // body(first, last) over B ranges of 0 .. count - 1.
  template <class body_type>
  void each_range(int count, body_type body) {
    each_block([&](int b) { body(begin(b, count), begin(b + 1, count)); });
  }

 private:
  int begin(int block, int count) const {
    return static_cast<int>(static_cast<long long>(block) * count / blocks_);
  }
  template <class block_body>
  void each_block(block_body body) {
    if (executor_ == nullptr) {
      for (int b = 0; b < blocks_; ++b) body(b);
      return;
    }
    run_blocks(executor_, blocks_, body);
  }

  int count_;
  int blocks_;
  row_block_executor* executor_;
  std::vector<double> sums_;
};

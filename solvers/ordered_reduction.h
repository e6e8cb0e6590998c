// Where the results of the row blocks meet: B partial vectors, or B partial
// sums, combined into one in block order. The row blocks (row_blocks.h) make
// the partial results; a distributed mode, whose blocks live in several
// processes, replaces this piece and keeps the rest.
//
// WHAT IT COMPUTES. For blocks b = 0 .. B-1:
//
//   add_vectors(fill, out)  out_j = p_0j + p_1j + ... + p_(B-1)j  (j < n)
//   add_values(value)       0 + s_0 + s_1 + ... + s_(B-1)
//
// where fill(b, target) adds block b's vector p_b into target, which holds
// zeros, and value(b) returns block b's sum s_b. Each result is added left to
// right in block order, one block at a time. fill and value may run
// concurrently for different blocks, each exactly once per call.
//
// WHAT A REPLACEMENT MUST GUARANTEE. The determinism contract of the parallel
// mode (the same bits for every thread count) rests on this piece:
//   - every block's fill or value runs exactly once, block b's alone on a
//     target of zeros (never two blocks into one target);
//   - every entry of the result is that left-to-right sum in block order,
//     bit for bit: no tree or pairwise combination, no other starting value,
//     whatever the number of threads or processes;
//   - out is written whole (every j < n), whatever it held before;
//   - its own scratch is ready for the next call when a call returns.
// How the work is spread (threads, processes, the order the blocks run in) is
// the replacement's own.
//
// HOW. On an executor that runs blocks concurrently: B partial vectors of n,
// filled at once; then the features in B ranges at once, each entry adding
// its B partial values in block order. Each block zeroes its own partial
// vector just before it fills it: B of them outgrow the caches (50 MB on the
// peers' large set), and a fill's scattered additions into a vector last
// touched a product ago would each wait for memory; the zeroing's sequential
// writes bring it into the cache instead (a product on 15 threads about 1.5x
// faster). Inline: one partial vector, filled block by block and added into
// out, the same sums in the same order; it is zero between calls, zeroed by
// the addition that empties it.
//
// DISTRIBUTED (the executor's distribution(), row_block_executor.h): this
// process fills the partial vectors of its own blocks, then adds them in
// block order onto the running sum the processes before it passed along, a
// range of features at a time; the last process's sums reach every process.
// The block sums are gathered, every process adding all B in block order.
// The first process holding blocks receives zeros, so on one thread it adds
// its blocks as the inline mode does (0 + p_0 is p_0, the fill's sums
// never being -0).
// The same left-to-right sums, for every count of processes and threads.
//
// MEMORY. Concurrent: B x n partial values and B sums, made once. Inline: n
// and B. Distributed: its own blocks' x n (2 x n for the first process on
// one thread) and B. Nothing is allocated per call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "solvers/row_block_executor.h"

class ordered_reduction {
 public:
  // B = blocks, each result of length n; executor borrowed (nullptr: no
  // blocks to combine, and no room made).
  ordered_reduction(int blocks, int length, row_block_executor* executor);

  template <class fill_type>
  void add_vectors(fill_type fill, double* out);
  template <class value_type>
  double add_values(value_type value);

 private:
  // The chain's ranges, 128 KB: the processes add at once, each on another.
  static constexpr int chain_range = 16384;
  bool concurrent() const { return executor_->concurrent(); }
  double* partial(int block) {
    return partials_.data() + static_cast<std::size_t>(length_) * static_cast<std::size_t>(block);
  }
  void add_range(int range, double* out);  // concurrent: one feature range of all B
  void add_partial(double* out);           // inline: out += the one partial vector
  template <class fill_type>
  void add_distributed(fill_type fill, double* out);
  void add_local_partials(double* running, int first, int end);  // distributed: in block order
  // Distributed on one thread, holding the first blocks (a sum and a
  // scratch vector instead of one partial vector a block).
  bool first_in_chain_inline() const {
    return first_local_ == 0 && end_local_ > 0 && !concurrent();
  }

  int blocks_;
  int length_;
  row_block_executor* executor_;
  block_distribution* distribution_;
  int first_local_ = 0, end_local_ = 0;  // distributed: this process's blocks
  std::vector<double> partials_;  // B x n when concurrent, n when inline (zeros between calls)
  std::vector<double> sums_;
};

template <class fill_type>
void ordered_reduction::add_vectors(fill_type fill, double* out) {
  if (distribution_ != nullptr) return add_distributed(fill, out);
  std::fill(out, out + length_, 0.0);
  if (!concurrent()) {
    fill(0, out);
    for (int b = 1; b < blocks_; ++b) {
      fill(b, partial(0));
      add_partial(out);
    }
    return;
  }
  auto fill_block = [&](int b) {
    double* target = partial(b);
    std::fill(target, target + length_, 0.0);
    fill(b, target);
  };
  run_blocks(executor_, blocks_, fill_block);
  auto add_block_range = [&](int c) { add_range(c, out); };
  run_blocks(executor_, blocks_, add_block_range);
}

template <class fill_type>
void ordered_reduction::add_distributed(fill_type fill, double* out) {
  if (first_in_chain_inline()) {
    // The chain brings this process zeros: on one thread its blocks add up
    // as inline (partial 0 the scratch, zero between blocks), into a sum
    // that goes on.
    double* sum = partial(1);
    std::fill(sum, sum + length_, 0.0);
    fill(0, sum);
    for (int b = 1; b < end_local_; ++b) {
      fill(b, partial(0));
      add_partial(sum);
    }
    distribution_->chain(out, length_, chain_range, [sum](double* running, int first, int end) {
      std::copy(sum + first, sum + end, running + first);
    });
    return;
  }
  auto fill_block = [&](int k) {
    double* target = partial(k);
    std::fill(target, target + length_, 0.0);
    fill(first_local_ + k, target);
  };
  run_blocks(executor_, end_local_ - first_local_, fill_block);
  distribution_->chain(out, length_, chain_range, [this](double* running, int first, int end) {
    add_local_partials(running, first, end);
  });
}

template <class value_type>
double ordered_reduction::add_values(value_type value) {
  double* sums = sums_.data();
  if (distribution_ != nullptr) {
    auto sum_block = [&](int k) { sums[first_local_ + k] = value(first_local_ + k); };
    run_blocks(executor_, end_local_ - first_local_, sum_block);
    distribution_->gather_blocks(sums, blocks_);
    double total = 0;
    for (int b = 0; b < blocks_; ++b) total += sums[b];
    return total;
  }
  auto sum_block = [&](int b) { sums[b] = value(b); };
  run_blocks(executor_, blocks_, sum_block);
  double total = 0;
  for (int b = 0; b < blocks_; ++b) total += sums[b];
  return total;
}

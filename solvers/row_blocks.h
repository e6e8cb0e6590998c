// The sums over samples of one primal objective, split into fixed row blocks
// for the parallel mode.
//
// WHAT IT COMPUTES. For the l samples of a set with sparse rows x_i:
//
//   times(v, out)            out_i = x_i . v                (l values)
//   transpose_times(v, out)  out = sum_i v_i x_i = X^T v     (n values)
//   sum(term)                sum_i term(i)
//   each(body)               body(i) for every i
//   gram_times(v, out, scale)  out = sum_i scale(i, x_i . v) x_i  (n values;
//                            blocked mode only: a Hessian product, which
//                            reads each row once instead of twice)
//
// optionally restricted to the samples whose flag is non-zero.
//
// SERIAL MODE (no executor): the plain loops over i = 0 .. l-1, accumulating
// left to right: exactly the products the objectives have always computed.
//
// BLOCKED MODE. The samples are cut into B consecutive blocks, block b
// covering floor(b l / B) .. floor((b + 1) l / B) - 1, with
//
//   B = max(1, min(64, l / 16, nnz / (8 n)))
//
// (nnz the set's non-zeros): a constant of the code and the data, never of
// the thread count. Each block sums its own samples left to right; the block
// results are then added in block order (out_j = p_0j + p_1j + ... for X^T v)
// by ordered_reduction.h, the one place where the blocks' results meet.
// The rounding is therefore the same however many threads run the blocks, and
// differs from the serial mode only by that regrouping. The second bound keeps
// the B partial vectors of X^T v below an eighth of the work of one product,
// the third lets a product on tiny data stay one block; 64 blocks keep 15
// threads evenly busy. Products x_i . v and the per-sample bodies are the same
// bit for bit as in the serial mode.
//
// gram_times gives, bit for bit, what times, a per-sample scaling and
// transpose_times give in the blocked mode: the same products, block sums and
// order; only the intermediate l values are never stored. On the peers' large
// set a conjugate-gradient step then moves half the bytes.
//
// MEMORY. The reduction's (ordered_reduction.h): with an executor that runs
// blocks concurrently, B weight-length partial vectors and B block sums, made
// once; run inline (without workers), one partial vector. Nothing is
// allocated per product.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvers/ordered_reduction.h"
#include "solvers/records.h"
#include "solvers/row_block_executor.h"
#include "solvers/sparse_rows.h"

// B for a sample set, by the rule above; the non-zeros are counted on
// counting's threads when it is given (the result is the same), and over the
// processes when counting has a distribution, each holding some of the rows
// (the others null).
int row_block_count(const sample_set& set, row_block_executor* counting = nullptr);
// The rule itself, for l samples of n features with nnz non-zeros.
int row_block_rule(int count, int feature_count, std::int64_t nonzeros);
// The first sample of block b of B over l samples.
inline int row_block_begin(int block, int blocks, int count) {
  return static_cast<int>(static_cast<std::int64_t>(block) * count / blocks);
}
// A bound on B that needs no pass over the rows: the rule without its
// non-zeros term.
int row_block_bound(const sample_set& set);

class row_blocks {
 public:
  // executor nullptr: the serial mode. The set and the executor are borrowed.
  row_blocks(const sample_set* set, row_block_executor* executor);

  bool serial() const { return executor_ == nullptr; }

  // flags nullptr: every sample; else only samples with flags[i] != 0 (the
  // other entries of out are left as they were).
  void times(const double* v, double* out, const int* flags = nullptr) const;
  void transpose_times(const double* v, double* out, const int* flags = nullptr);

  template <class term_type>
  double sum(term_type term);
  template <class body_type>
  void each(body_type body) const;
  // Blocked mode only (not serial()); scale(i, dot) gives the weight of x_i.
  template <class scale_type>
  void gram_times(const double* v, double* out, scale_type scale, const int* flags = nullptr);

 private:
  // Every block, or this process's blocks when they are distributed.
  template <class block_body>
  void for_each_block(block_body body) const {
    auto local_body = [&](int k) { body(first_local_ + k); };
    run_blocks(executor_, end_local_ - first_local_, local_body);
  }
  int begin(int block) const;
  // visit(i, row) for block b's samples (those flagged, with flags), in
  // order; visit returns the row's entry count. A working set's rows (grouped
  // by class) jump about in memory, and each jump stalls the hardware's
  // prefetcher: the row two ahead is asked for early, as long as the row just
  // read (the next one's length is not known before reading it). A prefetch
  // past a row's end reads nothing wrong and never faults. On the peers'
  // large set it halves the time of a product on one thread.
  template <class visit_type>
  void visit_block(int b, const int* flags, visit_type visit) const;
  static void prefetch_entries(const feature_entry* row, std::ptrdiff_t count) {
#if defined(__GNUC__)
    for (std::ptrdiff_t k = 0; k <= count; k += 4) __builtin_prefetch(row + k);
#else
    (void)row;
    (void)count;
#endif
  }
  // row_dot(row, v), the same sum bit for bit, and the row's entry count.
  static double counted_dot(const feature_entry* row, const double* v, std::ptrdiff_t* count) {
    const feature_entry* entry = row;
    double sum = 0;
    for (; entry->index != -1; ++entry) sum += entry->value * v[entry->index - 1];
    *count = entry - row;
    return sum;
  }
  void scatter_all(const double* v, double* out, const int* flags) const;  // the serial loop

  const sample_set* set_;
  row_block_executor* executor_;
  int block_count_;
  int first_local_ = 0, end_local_;  // the blocks this process runs
  ordered_reduction reduction_;
};

template <class term_type>
double row_blocks::sum(term_type term) {
  if (serial()) {
    double total = 0;
    for (int i = 0; i < set_->count; ++i) total += term(i);
    return total;
  }
  return reduction_.add_values([&](int b) {
    double block_total = 0;
    for (int i = begin(b); i < begin(b + 1); ++i) block_total += term(i);
    return block_total;
  });
}

template <class body_type>
void row_blocks::each(body_type body) const {
  if (serial()) {
    for (int i = 0; i < set_->count; ++i) body(i);
    return;
  }
  for_each_block([&](int b) {
    for (int i = begin(b); i < begin(b + 1); ++i) body(i);
  });
}

template <class scale_type>
void row_blocks::gram_times(const double* v, double* out, scale_type scale, const int* flags) {
  reduction_.add_vectors(
      [&](int b, double* target) {
        visit_block(b, flags, [&](int i, const feature_entry* row) {
          std::ptrdiff_t length = 0;
          const double dot = counted_dot(row, v, &length);
          add_scaled_row(row, scale(i, dot), target);
          return length;
        });
      },
      out);
}

template <class visit_type>
void row_blocks::visit_block(int b, const int* flags, visit_type visit) const {
  const int end = begin(b + 1);
  std::ptrdiff_t length = 0;
  for (int i = begin(b); i < end; ++i) {
    if (flags != nullptr && flags[i] == 0) continue;
    if (i + 2 < end && (flags == nullptr || flags[i + 2] != 0))
      prefetch_entries(set_->rows[i + 2], length);
    length = visit(i, set_->rows[i]);
  }
}

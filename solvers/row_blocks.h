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

#include "solvers/ordered_reduction.h"
#include "solvers/records.h"
#include "solvers/row_block_executor.h"
#include "solvers/sparse_rows.h"

// B for a sample set, by the rule above.
int row_block_count(const sample_set& set);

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
  template <class block_body>
  void for_each_block(block_body body) const {
    run_blocks(executor_, block_count_, body);
  }
  int begin(int block) const;
  void scatter_all(const double* v, double* out, const int* flags) const;  // the serial loop

  const sample_set* set_;
  row_block_executor* executor_;
  int block_count_;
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
        for (int i = begin(b); i < begin(b + 1); ++i)
          if (flags == nullptr || flags[i] != 0) {
            const feature_entry* row = set_->rows[i];
            add_scaled_row(row, scale(i, row_dot(row, v)), target);
          }
      },
      out);
}

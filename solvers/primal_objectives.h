// The four L2-regularised primal objectives of the trust-region solver.
//
// WHAT THEY ARE
//   For the samples i = 0..l-1 of a sample_set with sparse rows x_i, labels
//   y_i in {+1, -1}, scores z_i = w.x_i and margins m_i = y_i z_i, each class
//   is the function (function.h) of the n = feature_count weights
//
//     f(w) = 1/2 sum_j w_j^2 + sum_i C_i loss(m_i),
//
//   C_i = positive_cost where y_i = +1, negative_cost where y_i = -1:
//
//     l2_lr_fun       loss(m) = log(1 + e^-m)        logistic       (L2_LR)
//     l2loss_svm_fun  loss(m) = max(0, 1 - m)^2      squared hinge  (L2LOSS_SVM)
//     l2_ls_fun       loss(m) = (1 - m)^2            squared error  (L2_LS)
//     l2_exp_fun      loss(m) = e^-m                 exponential    (L2_EXP)
//
//   The 1/2 is on the regulariser only. The gradient is w + X^T u and the
//   Hessian I + X^T diag(h) X, per class:
//
//                   u_i                      h_i
//     logistic      C_i y_i (sigma_i - 1)    C_i sigma_i (1 - sigma_i),
//                                            sigma_i = 1 / (1 + e^-m_i)
//     sq. hinge     2 C_i y_i (m_i - 1)      2 C_i, for m_i < 1 only
//     sq. error     2 C_i (z_i - y_i)        2 C_i, whatever w
//     exponential   -C_i y_i e^-m_i          C_i e^-m_i
//
//   so every operation is one or two passes over the sparse rows (X w and
//   X^T v); X is never formed or transposed. The logistic value is computed
//   as log(1 + e^-m) for m >= 0 and log(1 + e^m) - m for m < 0, so it stays
//   finite (about -m) for very negative margins. The exponential loss is not
//   guarded: a margin below about -709 makes the value +infinity, which the
//   solver treats as a rejected trial. A margin of exactly 1 is outside the
//   squared hinge's active set.
//
// STATE (the call-order contract of function.h)
//   evaluate leaves in scores what gradient needs (z_i, or m_i for the
//   squared hinge); gradient overwrites scores with u and writes curvature
//   (sigma_i (1 - sigma_i) or e^-m_i), or, for the squared hinge, the active
//   set {i : m_i < 1} in increasing order, with its u packed at the front of
//   scores. hessian_times reads only curvature, the active set and the costs,
//   never scores, so evaluations at rejected trial points in between leave the
//   Hessian of the last gradient point intact. The squared error's Hessian
//   reads no state at all.
//
// THE CALLER PROVIDES
//   samples  borrowed, read only, outliving the objective; labels +1 or -1,
//            row indices from 1 to feature_count, rows ended by index -1
//   positive_cost, negative_cost  the costs of labels +1 and -1
//
//   blocks   nullptr for the serial mode; otherwise every product and sum
//            over samples runs by the fixed row blocks of row_blocks.h on
//            that executor (borrowed, outliving the objective)
//
// Every per-sample array, the Hessian products' scratch included, is allocated
// by the constructor (std::bad_alloc on failure): evaluate, gradient and
// hessian_times allocate nothing, so a solve costs no allocation per step.
#pragma once

#include <memory>

#include "solvers/function.h"
#include "solvers/records.h"
#include "solvers/row_blocks.h"

class l2_lr_fun : public function {
 public:
  l2_lr_fun(const sample_set* samples, double positive_cost, double negative_cost,
            row_block_executor* blocks = nullptr);
  double evaluate(const double* w) override;
  void gradient(const double* w, double* g) override;
  void hessian_times(const double* s, double* Hs) override;
  int dimension() override;

 private:
  std::unique_ptr<double[]> costs;      // C_i
  std::unique_ptr<double[]> scores;     // z_i after evaluate, u_i after gradient
  std::unique_ptr<double[]> curvature;  // sigma_i (1 - sigma_i) at the last gradient point
  std::unique_ptr<double[]> product;    // hessian_times' scratch: X s, then weighted
  const sample_set* samples;
  row_blocks rows;  // the products and sums over samples, serial or by row blocks
};

class l2loss_svm_fun : public function {
 public:
  l2loss_svm_fun(const sample_set* samples, double positive_cost, double negative_cost,
                 row_block_executor* blocks = nullptr);
  double evaluate(const double* w) override;
  void gradient(const double* w, double* g) override;
  void hessian_times(const double* s, double* Hs) override;
  int dimension() override;

 private:
  // X v and X^T v restricted to the active rows: out_k = x_active[k] . v
  // (active_count values), and out = sum_k v_k x_active[k] (n values).
  void active_x_times(const double* v, double* out);
  void active_xt_times(const double* v, double* out);

  std::unique_ptr<double[]> costs;   // C_i
  std::unique_ptr<double[]> scores;  // m_i after evaluate, packed u_k after gradient
  // The samples with m_i < 1 at the last gradient point: their numbers, packed
  // (active_count of them), in the serial mode; a flag per sample by row blocks.
  std::unique_ptr<int[]> active;
  std::unique_ptr<double[]> product;  // hessian_times' scratch over the active rows
  int active_count = 0;
  const sample_set* samples;
  row_blocks rows;  // the products and sums over samples, serial or by row blocks
};

class l2_ls_fun : public function {
 public:
  l2_ls_fun(const sample_set* samples, double positive_cost, double negative_cost,
            row_block_executor* blocks = nullptr);
  double evaluate(const double* w) override;
  void gradient(const double* w, double* g) override;
  void hessian_times(const double* s, double* Hs) override;
  int dimension() override;

 private:
  std::unique_ptr<double[]> scores;   // z_i after evaluate, u_i after gradient
  std::unique_ptr<double[]> product;  // hessian_times' scratch
  double positive_cost;
  double negative_cost;
  const sample_set* samples;
  row_blocks rows;  // the products and sums over samples, serial or by row blocks
};

class l2_exp_fun : public function {
 public:
  l2_exp_fun(const sample_set* samples, double positive_cost, double negative_cost,
             row_block_executor* blocks = nullptr);
  double evaluate(const double* w) override;
  void gradient(const double* w, double* g) override;
  void hessian_times(const double* s, double* Hs) override;
  int dimension() override;

 private:
  std::unique_ptr<double[]> curvature;  // e^-m_i at the last gradient point
  std::unique_ptr<double[]> scores;     // z_i after evaluate, u_i after gradient
  std::unique_ptr<double[]> product;    // hessian_times' scratch
  const sample_set* samples;
  row_blocks rows;  // the products and sums over samples, serial or by row blocks
  double negative_cost;
  double positive_cost;
};

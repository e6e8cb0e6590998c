// The L2-regularised primal objectives of the trust-region solver: four
// classifiers' and support-vector regression's.
//
// WHAT THEY ARE
//   For the samples i = 0..l-1 of a sample_set with sparse rows x_i, labels
//   y_i in {+1, -1}, scores z_i = w.x_i and margins m_i = y_i z_i, each objective
//   is the function (function.h) of the n = feature_count weights
//
//     f(w) = 1/2 sum_j w_j^2 + sum_i C_i loss(m_i),
//
//   C_i the sample's cost (sample_cost, records.h: positive_cost or
//   negative_cost by its label's side, times its weight when the set has
//   weights), one loss policy per objective:
//
//     l2_lr_fun       loss(m) = log(1 + e^-m)        logistic       (L2_LR)
//     l2loss_svm_fun  loss(m) = max(0, 1 - m)^2      squared hinge  (L2LOSS_SVM)
//     l2_ls_fun       loss(m) = (1 - m)^2            squared error  (L2_LS)
//     l2_exp_fun      loss(m) = e^-m                 exponential    (L2_EXP)
//
//   and for a regression set (real targets y_i, records.h; C_i the sample's
//   weighted_cost of the one cost C) with the insensitive zone p >= 0
//
//     l2r_l2_svr_fun  loss = max(0, |y_i - z_i| - p)^2   (L2R_L2LOSS_SVR)
//
//   (p = 0: ridge regression). The 1/2 is on the regulariser only. The gradient is w + X^T u and
//   the Hessian I + X^T diag(h) X, per loss:
//
//                   u_i                      h_i
//     logistic      C_i y_i (sigma_i - 1)    C_i sigma_i (1 - sigma_i),
//                                            sigma_i = 1 / (1 + e^-m_i)
//     sq. hinge     2 C_i y_i (m_i - 1)      2 C_i, for m_i < 1 only
//     sq. error     2 C_i (z_i - y_i)        2 C_i, whatever w
//     exponential   -C_i y_i e^-m_i          C_i e^-m_i
//     sq. zone      2 C_i (r_i - p sign r_i)  2 C_i, for |r_i| > p only
//                   (r_i = z_i - y_i; every sample when p = 0)
//
//   so every operation is one or two passes over the sparse rows (X w and
//   X^T v); X is never formed or transposed. The logistic value is computed
//   as log(1 + e^-m) for m >= 0 and log(1 + e^m) - m for m < 0, so it stays
//   finite (about -m) for very negative margins. The exponential loss is not
//   guarded: a margin below about -709 makes the value +infinity, which the
//   solver treats as a rejected trial. A margin of exactly 1 is outside the
//   squared hinge's active set.
//
// A LOSS POLICY (primal_objectives.cpp) gives value(C_i, y_i, z_i), the
// derivative u_i with the curvature the Hessian keeps, and h_i from C_i and
// that curvature, and says which state its Hessian reads: a curvature per
// sample, the active set {i : m_i < 1} with u packed at its front (the
// squared hinge and the zone's: the Hessian runs over the active rows only),
// or nothing (the squared error). A new smooth loss is a policy, an alias
// below and one instantiation line.
//
// STATE (the call-order contract of function.h)
//   evaluate leaves z_i in scores; gradient overwrites scores with u and
//   writes the curvature or the active set. hessian_times reads only those and
//   the costs, never scores, so evaluations at rejected trial points in
//   between leave the Hessian of the last gradient point intact.
//
// THE CALLER PROVIDES
//   samples  borrowed, read only, outliving the objective; labels +1 or -1,
//            weights as records.h says, row indices from 1 to feature_count,
//            rows ended by index -1
//   positive_cost, negative_cost  the costs of labels +1 and -1; for the
//            regression objective the one cost C in positive_cost (the other
//            is not read), its targets in the set, its zone in p (the
//            classification objectives ignore p)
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

struct logistic_loss;
struct squared_hinge_loss;
struct squared_error_loss;
struct exponential_loss;
struct squared_insensitive_loss;

template <class loss>
class primal_objective : public function {
 public:
  primal_objective(const sample_set* samples, double positive_cost, double negative_cost,
                   row_block_executor* blocks = nullptr, double p = 0);
  double evaluate(const double* w) override;
  void gradient(const double* w, double* g) override;
  void hessian_times(const double* s, double* Hs) override;
  int dimension() override;

 private:
  double hessian_weight(int i) const;
  double target(int i) const;  // y_i: the label, or the real target

  std::unique_ptr<double[]> costs;      // C_i
  std::unique_ptr<double[]> scores;     // z_i after evaluate, u_i after gradient
  std::unique_ptr<double[]> curvature;  // at the last gradient point, if the loss keeps one
  // With an active set, the samples active at the last gradient point: their
  // numbers, packed (active_count of them), in the serial mode; a flag per
  // sample by row blocks.
  std::unique_ptr<int[]> active;
  std::unique_ptr<double[]> product;  // hessian_times' scratch: X s, then weighted
  int active_count = 0;
  const sample_set* samples;
  row_blocks rows;  // the products and sums over samples, serial or by row blocks
  double zone;      // p, read by the regression policy only
};

extern template class primal_objective<logistic_loss>;
extern template class primal_objective<squared_hinge_loss>;
extern template class primal_objective<squared_error_loss>;
extern template class primal_objective<exponential_loss>;
extern template class primal_objective<squared_insensitive_loss>;

using l2_lr_fun = primal_objective<logistic_loss>;
using l2loss_svm_fun = primal_objective<squared_hinge_loss>;
using l2_ls_fun = primal_objective<squared_error_loss>;
using l2_exp_fun = primal_objective<exponential_loss>;
using l2r_l2_svr_fun = primal_objective<squared_insensitive_loss>;

// Coordinate descent for the two-class L1-regularised L2-loss (squared hinge)
// support vector machine.
//
// WHAT IT SOLVES
//   For samples i = 1..l with sparse rows x_i, signs y_i = +1 (label > 0) or
//   -1 (label 0 or negative) and costs C_i = sample_cost(set, i, Cp, Cn)
//   (records.h: the side's cost, times the sample's weight),
//
//     minimise   F(w) = |w|_1 + L(w),   L(w) = sum_i C_i max(0, b_i(w))^2,
//                b_i(w) = 1 - y_i w.x_i.
//
//   There is no separate bias: a bias column is an ordinary feature of every
//   row, penalised like the others.
//
// METHOD
//   Coordinate descent over the features with a one-dimensional Newton step
//   and a line search: Chang, Hsieh and Lin, "Coordinate Descent Method for
//   Large-scale L2-loss Linear SVM", JMLR 9 (2008), in the L1 form compared in
//   Yuan, Chang, Hsieh and Lin, "A Comparison of Optimization Methods and
//   Software for Large-scale L1-regularized Linear Classification", JMLR 11
//   (2010), which measured it the fastest for this loss on large sparse data.
//   Each pass shuffles the active features and, for each, minimises the
//   second-order model of L along w_j plus the exact |w_j| (a soft threshold),
//   then backtracks on the true one-dimensional F. b_i is kept per sample, so a
//   feature's step reads and writes only its own column. Features at 0 whose
//   derivative sits well inside [-1, 1] are shrunk (dropped from later
//   passes); when the active set has converged every feature is brought back
//   ("*") and the solver stops only after a pass over all features meets the
//   tolerance.
//
// STOPPING RULE
//   The 1-norm of the minimum-norm subgradient of F,
//
//     v_j = |L'_j + 1| at w_j > 0,  |L'_j - 1| at w_j < 0,  max(0, |L'_j| - 1) at w_j = 0,
//
//   summed over a full pass (each v_j taken when the sweep reaches feature j,
//   as its step is computed), at most eps / 4 times its value at w = 0 (from a
//   warm start too, so that a warm start stops where a cold one would). The
//   quarter: the objective's gap goes as the square of the subgradient here,
//   and at eps itself -e 1e-4 met a 1e-5 relative gap only narrowly; at eps / 4
//   the gap at each -e is that of the logistic type's. The 1-norm
//   rather than the 2-norm: a single badly placed feature among 10^5 counts
//   for what it is, not for its square root. 0.01 is the default tolerance of
//   the type. When the value at w = 0 is 0 (every |L'_j(0)| <= 1: the costs are
//   at most l1_svm_smallest_cost's, or there are no samples), w = 0 is the
//   optimum and is returned at once, exactly.
//
// CONSTANTS
//   1000     most passes; reaching it prints a warning, w is the last pass's
//   0.01     sigma, the line search's sufficient decrease: accept a step
//            lambda d when F falls by at least sigma lambda (L'_j d + |w_j + d| - |w_j|)
//   0.5      the line search's step factor; at most 20 trials, after which
//            the feature is left where it was for this pass
//   1e-12    the floor of the generalised second derivative L''_j, so that a
//            feature no violated sample holds still has a finite step
//   M / l    the shrinking margin: a feature at 0 with |L'_j| < 1 - M / l is
//            shrunk, M being the largest v_j of the previous pass (none is on
//            the first pass and after a reset)
//   10       a progress dot "." every 10 passes
//
// THE CALLER PROVIDES
//   set      read only, borrowed: labels, weights (or none); its rows are not
//            read, columns (column_view.h, make_column_view(set)) stands for them
//   w        columns.feature_count (= set.feature_count) doubles: the start (a warm start, e.g. the
//            optimum at the previous cost of a path; all zeros for a cold one),
//            overwritten with the result
//   eps      > 0, the relative tolerance above
//   positive_cost, negative_cost  Cp and Cn, >= 0 and finite
//   blocks   where the blocks of samples and features run (l1_blocks.h);
//            nullptr: inline. The result is the same bits either way, and for
//            every thread count; the sweep itself is sequential
//   context  where the text goes and what is polled once a pass; its
//            random_source is drawn exactly `active` times at the start of each
//            pass by shuffle_prefix (solve_context.h), so a seeded run repeats.
//
// ON RETURN
//   w holds the last pass's weights. The summary (solve_summary.h) holds the
//   passes, F(w) as the objective, the number of non-zero weights, the last
//   pass's subgradient 1-norm as the optimality and eps / 4 times its value
//   at w = 0 as the tolerance; it has no duality gap. Progress marks ("." every
//   10 passes, "*" at each reset, dual_progress.h) and the closing lines
//     "\noptimization finished, #iter = N\n"
//     "Warning: reaching max number of iterations\n"  (when N reached 1000)
//     "Objective value = %lf\n"
//     "#nonzeros/#features = %d/%d\n"
//   went to the context's progress channel. Working memory: three doubles per
//   sample (C_i, y_i, b_i) and an int and a double per feature, allocated
//   before the first pass (a failed allocation throws std::bad_alloc with w untouched). A
//   request to stop throws interrupted_error at the start of a pass, w then as
//   the passes before left it. non_finite_error (solvers/non_finite.h): "the
//   objective's curvature is not a finite number" before the first pass when
//   some sum_i C_i x_ij^2 is not finite, "the objective's value is not a finite
//   number" after the last when F(w) is not.
#pragma once

#include "solvers/column_view.h"
#include "solvers/records.h"
#include "solvers/row_block_executor.h"
#include "solvers/solve_context.h"
#include "solvers/solve_summary.h"

constexpr double l1_svm_default_eps = 0.01;
constexpr int l1_svm_pass_limit = 1000;

// Trains one two-class problem from the incoming w; see above.
solve_summary solve_l1_svm(const solve_context& context, const sample_set& set,
                           const column_view& columns, double positive_cost, double negative_cost,
                           double eps, double* w, row_block_executor* blocks = nullptr);

// dL/dw_j at w = 0 for every column j, into gradient (columns.feature_count
// doubles): with b_i = 1 throughout, -2 sum_i C_i y_i x_ij.
void l1_svm_loss_gradient_at_zero(const sample_set& set, const column_view& columns,
                                  double positive_cost, double negative_cost, double* gradient);

// The smallest plain cost C whose optimum is not w = 0, for costs C times the
// factors (the class factors, with the set's weights on top):
// 1 / max_j |dL/dw_j at 0| under the factors, since L scales with C and w = 0
// is optimal exactly while every |C dL/dw_j(0)| <= 1. +infinity when every
// derivative is 0 (no samples, or columns whose sides cancel): no cost moves w.
double l1_svm_smallest_cost(const sample_set& set, const column_view& columns,
                            double positive_factor, double negative_factor);

// L1-regularised logistic regression for one two-class problem, by a Newton
// method whose steps are found by coordinate descent over the features.
//
// WHAT IT SOLVES
//   For samples i = 1..l with sparse rows x_i, signs y_i = +1 (label > 0) or
//   -1 (otherwise) and costs C_i = sample_cost(set, i, positive_cost,
//   negative_cost) (records.h),
//
//     minimise   F(w) = |w|_1 + L(w),   L(w) = sum_i C_i log(1 + exp(-y_i w.x_i)).
//
//   A bias column is an ordinary feature, penalised like the others.
//
// METHOD
//   The method of Yuan, Ho and Lin, "An Improved GLMNET for L1-regularized
//   Logistic Regression", JMLR 13 (2012). Each outer (Newton) iteration
//   minimises the quadratic model of L at w plus the exact L1 term,
//
//     q(d) = grad L.d + 1/2 d.H d + |w + d|_1,   H = X' D X + 1e-12 I,
//
//   by cyclic coordinate descent over the features in a shuffled order, each
//   coordinate's step in closed form (a soft threshold), keeping X d up to
//   date. The inner loop stops once the 1-norm of q's minimum-norm
//   subgradient is at most 0.1 times the outer one (at d = 0 the two are the
//   same), or after 30 passes. The step w + s d takes the largest s of 1,
//   1/2, 1/4, ... (at most 20 trials) with the Armijo decrease
//
//     F(w + s d) - F(w) <= 0.01 s (grad L.d + |w + d|_1 - |w|_1).
//
//   Per sample the solver keeps w.x_i and exp(w.x_i) up to date from X d, so
//   no product with the data is ever recomputed.
//
//   Shrinking: a feature at w_j = 0 whose gradient lies inside the bound by
//   more than the previous iteration's largest violation over l, |g_j| <
//   1 - M / l, is left out of the next iterations (the inner loop shrinks the
//   same way against its own passes). When the shrunk problem meets the
//   tolerance every feature is brought back, and the solve ends only on an
//   iteration whose check covered all features.
//
// STOPPING RULE
//   The minimum-norm subgradient v of F, v_j = g_j + sign(w_j) where w_j != 0,
//   max(|g_j| - 1, 0) where w_j = 0 (g = grad L), in the 1-NORM, relative to
//   its value at w = 0: stop when |v(w)|_1 <= eps |v(0)|_1. The 1-norm: it
//   sums the violations of all features, so one far-off feature among 10^5
//   still counts in proportion, and it is what the inner loop measures too.
//   Default eps for the type: l1_logistic_default_eps, 0.01. When |v(0)| = 0
//   (every |g_j(0)| <= 1: the cost is at most the start cost below) w = 0 is
//   the optimum and is returned exactly, whatever the start.
//
// THE CALLER PROVIDES
//   set, view  the problem and its columns (make_column_view(set), column_view.h),
//              read only; labels > 0 positive, all others negative
//   positive_cost, negative_cost  the costs of the two sides, > 0
//   eps        > 0, the tolerance above
//   w          room for set.feature_count doubles: in, the start (a warm start,
//              e.g. the optimum at the previous cost of a path); out, the result
//   blocks     where the blocks of samples and features run (l1_blocks.h);
//              nullptr: inline. The result is the same bits either way, and
//              for every thread count
//   iteration_limit  most Newton steps
//   context    where the text goes, the draws of the shuffles (shuffle_prefix,
//              the active features once per inner pass, so a seeded run
//              repeats), the poll (read once an outer iteration and once an
//              inner pass)
//
// ON RETURN
//   The summary: iterations = Newton steps taken, inner_steps = coordinate
//   passes, objective = F(w), optimality = |v(w)|_1 / |v(0)|_1 (0 when
//   |v(0)| = 0) against tolerance = eps, nonzero_weights = the w_j != 0.
//   reason: tolerance_met; iteration_limit after iteration_limit steps; or
//   reduction_negligible when no trial step of the line search decreased F
//   enough (the tolerance is below what the doubles can resolve), w then at
//   the last accepted iterate. The progress channel gets a line per Newton
//   step,
//     "iter %3d f %.6e |v| %.3e active %d CD %d step %g\n"
//   (f and |v| before the step, the features not shrunk, the inner passes and
//   the step size taken), then "\noptimization finished, #iter = N\n",
//   "Warning: reaching max number of iterations\n" at the limit,
//   "Warning: line search fails\n" on reduction_negligible,
//   "Objective value = %lf\n" and "#nonzeros = %d\n".
//   Work arrays: 6 doubles and a byte a sample, 3 doubles and 2 ints a
//   feature, allocated before the first iteration (std::bad_alloc). A request to stop throws
//   interrupted_error with w at the last accepted iterate. non_finite_error
//   "the objective's value is not a finite number" (or "... gradient ...")
//   when F or |v| is not finite at the start or at an accepted iterate.
#pragma once

#include "solvers/column_view.h"
#include "solvers/records.h"
#include "solvers/row_block_executor.h"
#include "solvers/solve_context.h"
#include "solvers/solve_summary.h"

constexpr double l1_logistic_default_eps = 0.01;
constexpr int l1_logistic_iteration_limit = 1000;

solve_summary solve_l1_logistic(const solve_context& context, const sample_set& set,
                                const column_view& view, double positive_cost, double negative_cost,
                                double eps, double* w, row_block_executor* blocks = nullptr,
                                int iteration_limit = l1_logistic_iteration_limit);

// g (set.feature_count doubles) = grad L at w = 0: g_j = sum_i C_i (1/2 - [y_i = +1]) x_ij.
void l1_logistic_gradient_at_zero(const sample_set& set, const column_view& view,
                                  double positive_cost, double negative_cost, double* g);

// The start cost of a regularisation path, C0 = 1 / max_j |g_j| with g the
// gradient above at the costs of C = 1 (the class factors times the weights):
// at C * positive_cost, C * negative_cost the optimum is w = 0 exactly when
// C <= C0. +infinity when every g_j is 0 (no cost moves w from 0: an empty
// set, or no feature that tells the sides apart).
double l1_logistic_start_cost(const sample_set& set, const column_view& view, double positive_cost,
                              double negative_cost);

// Dual coordinate descent for linear support-vector regression (types 10 and 11).
//
// WHAT IT SOLVES
//   For samples i = 1..l with sparse rows x_i, real targets y_i and costs
//   C_i = weighted_cost(set, i, C) (records.h: C times the sample's weight),
//   the zone p >= 0 and r_i(w) = max(0, |y_i - w.x_i| - p),
//
//     L1 loss (-s 11, row loss dual_loss::hinge):
//         P(w) = 1/2 |w|^2 + sum_i C_i r_i(w),    D_i = 0,            U_i = C_i
//     L2 loss (-s 10, row loss dual_loss::squared_hinge):
//         P(w) = 1/2 |w|^2 + sum_i C_i r_i(w)^2,  D_i = 1 / (2 C_i),  U_i = +infinity
//
//   through its dual
//
//     minimise   f(beta) = 1/2 sum_ij beta_i beta_j (x_i.x_j + D_i delta_ij)
//                          - sum_i y_i beta_i + p sum_i |beta_i|
//     subject to -U_i <= beta_i <= U_i,
//
//   and w = sum_i beta_i x_i links the two (min P = -min f). There is no
//   separate bias: a bias column is an ordinary feature of every row.
//
// METHOD
//   Coordinate descent with shrinking, as for the classification duals
//   (svm_dual.h), in the regression form of Ho and Lin, "Large-scale Linear
//   Support Vector Regression", JMLR 13 (2012). Each pass shuffles the active
//   samples and solves the one-variable sub-problem of each, |beta_i| term
//   included, in closed form, keeping w up to date. A variable at a bound (0
//   counts as one: |beta_i| has a kink there) whose subgradient holds it
//   there with a margin is shrunk; when the active set has converged every
//   sample is brought back ("*") and the solver stops only after a pass over
//   all samples meets the tolerance.
//
// STOPPING RULE
//   The 1-norm of the minimum-norm (projected) subgradient of f, summed over
//   a full pass (each taken when the sweep reaches the sample), at most
//   eps / 10 times its value at beta = 0, sum_i max(0, |y_i| - p), from a
//   warm start too, so that a warm start stops where a cold one would.
//   Relative, so that it means the same for targets in metres and in
//   millimetres; the 1-norm, so that one badly placed sample among 10^5
//   counts for what it is. The tenth: the objective's error goes about as the
//   square of the measure, and at eps itself -e 1e-4 left the dual objective
//   up to 3e-6 and the L2 loss's primal up to 4e-5 (relative, C = 64) from
//   the optimum on the names data; at eps / 10 both were below 5e-7. When
//   the value at 0 is 0 (every |y_i| <= p, or no samples) beta = 0 is the
//   optimum and is returned at once, exactly, after no pass.
//
// CONSTANTS
//   20000    most passes; reaching it prints a warning, w is the last pass's
//   0.1      the tolerance's share of eps (above)
//   1e-12    a variable is changed only when its subgradient's distance from
//            0 exceeds this
//   M / l    the shrinking margin, M being the largest violation of the
//            previous pass (none on the first pass and after a reset)
//   10       a progress dot "." every 10 passes
//
// THE CALLER PROVIDES
//   problem.samples  read only, borrowed: count rows of 1-based indices no
//            larger than feature_count, each ended by index -1, count finite
//            targets; every weight > 0 (a zero-weight sample is left out of
//            the set: its box [0, 0] is the same problem); labels not read
//   problem.costs[0]  C > 0, finite; problem.C the plain cost (warm starts)
//   problem.p  the zone, >= 0
//   problem.tolerance  eps > 0, the rule above
//   problem.context  where the text goes, what is polled once a pass, and
//            the draws: `active` numbers at the start of each pass by
//            shuffle_prefix (solve_context.h)
//   w        room for samples->feature_count doubles; every entry is overwritten
//
// ON RETURN
//   w holds sum_i beta_i x_i for the dual variables of the last pass. The
//   summary (solve_summary.h) holds the passes, f(beta) as the objective, the
//   number of beta_i != 0, the last pass's subgradient 1-norm (optimality)
//   against eps / 10 times its value at 0 (tolerance) and the duality gap
//   P(w) + f(beta). The progress marks and the closing lines of
//   dual_progress.h went to the context's progress channel with the pass
//   limit 20000. A request to stop throws interrupted_error at the start of a
//   pass; non_finite_error ends a solve whose numbers overflowed: "the
//   objective's curvature is not a finite number" before the first pass when
//   some D_i + |x_i|^2 is not, "the objective's value is not a finite number"
//   after the last when f(beta) is not.
#pragma once

#include <memory>
#include <vector>

#include "solvers/solve_problem.h"
#include "solvers/solver_kinds.h"

// THE FAMILY'S ENTRIES (the rows of family svr_dual_coordinate_descent,
// solver_kinds.h). With a start, from its beta times C / the C it was left at,
// clipped to the new box: where w changes little from one cost to the next,
// the L2 loss's optimum beta_i = 2 C_i (signed residual beyond p) grows in
// proportion to C, and the L1 loss's bounded beta_i move with their bound.
// Holds count doubles a problem; beta is left there in sample order, so a
// caller can also read the dual solution.
struct svr_dual_start : family_start {
  std::vector<double> beta;  // the last solve's dual variables; empty before
  double C = 0;              // its plain cost
};

solve_summary solve_svr_dual_problem(const solver_kind_info& kind, const solve_problem& problem,
                                     family_start* start, double* w);
std::unique_ptr<family_start> new_svr_dual_start();

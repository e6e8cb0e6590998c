// Dual coordinate descent for two-class linear support vector machines.
//
// WHAT IT SOLVES
//   For samples i = 1..l with sparse rows x_i and signs y_i = +1 (label > 0)
//   or -1 (label 0 or negative), the dual of the L2-regularised SVM:
//
//     minimise   f(alpha) = 1/2 sum_ij alpha_i alpha_j (y_i y_j x_i.x_j + D_i delta_ij)
//                           - sum_i alpha_i
//     subject to 0 <= alpha_i <= U_i
//
//   whose primal is, with C_i = Cp for positive and Cn for negative samples,
//
//     squared hinge (dual_loss::squared_hinge):
//         1/2 |w|^2 + sum_i C_i max(0, 1 - y_i w.x_i)^2,  D_i = 0.5 / C_i,  U_i = +infinity
//     hinge (dual_loss::hinge):
//         1/2 |w|^2 + sum_i C_i max(0, 1 - y_i w.x_i),    D_i = 0,          U_i = C_i
//
//   and w = sum_i alpha_i y_i x_i links the two. There is no separate bias: a
//   bias column is an ordinary feature of every row.
//
// METHOD
//   Coordinate descent with shrinking: Hsieh, Chang, Lin, Keerthi and
//   Sundararajan, "A Dual Coordinate Descent Method for Large-scale Linear
//   SVM", ICML 2008. Each pass shuffles the active samples and solves the
//   one-variable sub-problem of each in closed form, keeping w up to date.
//   Samples that sit at a bound while their gradient pushes them further out
//   are shrunk (dropped from later passes); when the active set has converged
//   every sample is brought back ("*") and the solver stops only after a pass
//   over all samples meets the tolerance.
//
// CONSTANTS
//   20000    most passes; reaching it prints a warning, w is the last pass's
//   1e-12    a variable is changed only when its projected gradient exceeds
//            this in magnitude
//   10       a progress dot "." every 10 passes
//
// THE CALLER PROVIDES
//   samples  read only, borrowed: count rows of 1-based indices no larger than
//            feature_count, each ended by index -1; the bias field is not read
//   w        room for samples->feature_count doubles; every entry is overwritten
//   alpha    (the entry points that take it) room for samples->count doubles;
//            solve_svm_dual_from_alpha reads it as the start: each alpha_i is
//            put into [0, U_i] of this solve's costs (below 0 or NaN becomes 0,
//            above U_i becomes U_i) and w is rebuilt from it, so the optimum at
//            one cost is a valid start at another. The others ignore it and
//            start from alpha = 0.
//   eps      > 0: stop when max - min of the projected gradients over a full
//            pass is at most eps
//   positive_cost, negative_cost  Cp and Cn, > 0 (they divide 0.5 for the
//            squared hinge)
//   context  where the text goes and what is polled once a pass; its
//            random_source (std::rand in a root context) is drawn exactly
//            `active` times at the start of each pass by shuffle_prefix
//            (solve_context.h), so a seeded training run repeats exactly.
//
// ON RETURN
//   w holds sum_i alpha_i y_i x_i for the dual variables of the last pass.
//   The summary (solve_summary.h) holds the passes, f(alpha) as the
//   objective, the number of alpha_i > 0, the last pass's spread of projected
//   gradients against eps and the duality gap P(w) + f(alpha) (P the primal
//   above, one more pass over the rows). The progress marks and the closing
//   lines of dual_progress.h, printed from it, went to the context's
//   progress channel with the pass limit 20000.
//   Nothing is kept between calls. A failed allocation of the working arrays
//   throws std::bad_alloc before any pass runs; a request to stop throws
//   interrupted_error at the start of a pass (solvers/interrupt.h), w and alpha
//   then as the passes before left them. non_finite_error
//   (solvers/non_finite.h) ends a solve whose numbers overflowed: "the
//   objective's curvature is not a finite number" before the first pass when
//   some D_i + |x_i|^2 is not finite, "the objective's value is not a finite
//   number" after the last when f(alpha) is not (no summary is printed then).
#pragma once

#include <memory>
#include <vector>

#include "solvers/records.h"
#include "solvers/solve_problem.h"

enum class dual_loss { hinge, squared_hinge };

// Trains one two-class problem: labels > 0 are positive, all others negative.
// Writes samples->feature_count weights into w. Progress and a summary go to
// the context's progress channel, the passes' draws come from its random
// source and its poll is read once a pass (a root context when not given).
solve_summary solve_svm_dual(const sample_set* samples, double* w, double eps, double positive_cost,
                             double negative_cost, dual_loss loss,
                             const solve_context& context = solve_context());

// The same solve, also handing back the dual variables: alpha has room for
// samples->count doubles and receives alpha_i in sample order, so a caller can
// check the optimality conditions or the duality gap of the result.
solve_summary solve_svm_dual_with_alpha(const sample_set* samples, double* w, double* alpha,
                                        double eps, double positive_cost, double negative_cost,
                                        dual_loss loss,
                                        const solve_context& context = solve_context());

// The same solve started from the incoming alpha (clipped as above) instead of
// 0, handing back the final alpha in its place: a warm start, e.g. from the
// optimum of the same samples at a nearby cost.
solve_summary solve_svm_dual_from_alpha(const sample_set* samples, double* w, double* alpha,
                                        double eps, double positive_cost, double negative_cost,
                                        dual_loss loss,
                                        const solve_context& context = solve_context());

// THE FAMILY'S ENTRIES (the table's rows of family dual_coordinate_descent,
// solver_kinds.h): a two-class problem with costs {positive, negative} at the
// problem's tolerance, under the row's loss. With a start, from its alpha
// times C / the C it was left at, clipped to the new bounds; why scaled:
// where the weights change little from one cost to the next, the squared
// hinge's optimum alpha_i = 2 C_i max(0, 1 - y_i w.x_i) grows in proportion
// to C, and the hinge's bounded alpha_i move with their bound; the unscaled
// start left the solver half the way to go (on the names data, 2.4x fewer
// passes over the grid 2^-6 .. 2^6 scaled, 1.2x unscaled). Holds count
// doubles a problem.
struct dual_start : family_start {
  std::vector<double> alpha;  // the last solve's dual variables; empty before
  double C = 0;               // its plain cost
};

solve_summary solve_dual_problem(const solver_kind_info& kind, const solve_problem& problem,
                                 family_start* start, double* w);
std::unique_ptr<family_start> new_dual_start();

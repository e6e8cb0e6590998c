// Trust-region Newton minimiser over a function objective.
//
// WHAT IT SOLVES
//   min_w f(w) for a smooth convex f of n = objective->dimension() variables,
//   known only through the operations of function (value, gradient, Hessian
//   times a vector; see function.h for the call order it relies on).
//
// METHOD
//   Lin, Weng and Keerthi, "Trust Region Newton Method for Large-Scale
//   Logistic Regression", JMLR 9 (2008). Each outer trial solves the
//   trust-region sub-problem
//       min_s  q(s) = g.s + 1/2 s.H s   subject to |s| <= delta
//   approximately by conjugate gradients that stop at the residual tolerance
//   |r| <= 0.1 |g| or where the path leaves the sphere (truncated_cg). The
//   trial w + s is accepted when the actual reduction f(w) - f(w + s) exceeds
//   eta0 times the reduction q predicts; the ratio of the two then moves the
//   radius. Only accepted steps count as iterations: a rejected trial is
//   retried with a smaller radius under the same iteration number.
//
// CONSTANTS
//   eta0 = 1e-4        acceptance threshold; first band of the radius update
//   eta1 = 0.25        second band
//   eta2 = 0.75        third band
//   sigma1 = 0.25      strongest shrink; lower bound of the step factor alpha
//   sigma2 = 0.5       shrink factor
//   sigma3 = 4.0       enlargement; alpha when the quadratic fit has no minimum
//   0.1                conjugate-gradient residual factor
//   -1.0e+32           value floor: below it the run stops
//   1.0e-12            reductions below this times |f| count as negligible
//   The first radius is |grad f| at the start (0 or the given w); until a step
//   is accepted each trial first cuts the radius to the length of its own step.
//   The tolerance is relative to |grad f(0)| from either start, so a warm start
//   stops where a cold one would; minimize_from pays one extra evaluate and
//   gradient at 0 to learn it.
//
// THE CALLER PROVIDES
//   objective  borrowed, must outlive the solver; one solver at a time
//   eps        relative tolerance: stop when |grad f(w)| <= eps |grad f(0)|
//              (eps >= 1 tries no step; 0 never converges unless the gradient
//              becomes exactly zero, and the run ends by a warning or the limit)
//   iteration_limit  most accepted steps (0 tries none); trials are unbounded
//   w          room for n doubles; minimize ignores its incoming contents and
//              starts from 0, minimize_from starts from them (a warm start,
//              e.g. the optimum of the same objective at a nearby cost)
//
// ON RETURN
//   w holds the last accepted iterate (the start if none was accepted). The
//   summary (solve_summary.h) says how the run ended: by convergence, by the
//   iteration limit, or by one of four tests, whose warning line then closes
//   the run's text on the progress channel of its context (solve_context.h;
//   standard output in a root context): "warning: f < -1.0e+32", "warning:
//   actred and prered <= 0", "warning: actred and prered too small", or "warning: actred or
//   prered is NaN" (a trial whose value or step turned NaN would otherwise be
//   retried forever: NaN fails every test, and the radius does not shrink). A
//   trial value of +infinity is a plain rejection. Its iterations are the
//   accepted steps, its inner steps the CG steps of every trial, its
//   objective f and its optimality |grad f| at w, its tolerance eps |grad f(0)|;
//   it has no duality gap.
//   Every trial prints, on the same channel,
//     "iter %2d act %5.3e pre %5.3e delta %5.3e f %5.3e |g| %5.3e CG %3d\n"
//   with the radius after the update and f, |g| of the iterate the trial
//   started from, preceded by "cg reaches trust region boundary" when its
//   conjugate gradients stopped on the sphere. Nothing is flushed.
//   Six work vectors of n doubles (four for the outer loop, d and Hd for the
//   conjugate gradients) are allocated once per call, before the first trial;
//   no step allocates, and a failed allocation throws std::bad_alloc before
//   the objective is touched. A request to stop (the context's poll,
//   solvers/interrupt.h) throws interrupted_error at the start of a trial or
//   of a conjugate-gradient step, with w at the last accepted iterate. A value the run cannot
//   go on from throws non_finite_error (solvers/non_finite.h), w again at the
//   last accepted iterate: "the objective's value is not a finite number" or
//   "... gradient ..." when f or |grad f| is not finite at the start (0 or the
//   given w; for minimize_from also |grad f(0)|) or at an accepted iterate,
//   "the objective's curvature is not a finite number" when d.Hd of a
//   conjugate-gradient direction is not (an overflowed Hessian product builds
//   no step). Nothing is kept between calls.
#pragma once

#include <memory>
#include <vector>

#include "solvers/function.h"
#include "solvers/solve_problem.h"

class trust_region_newton {
 public:
  // The run prints and polls through a copy of context (a root context when
  // not given).
  trust_region_newton(function* objective, double eps, int iteration_limit,
                      const solve_context& context = solve_context());
  // Starts from w = 0 and leaves the last accepted iterate in w (dimension() doubles).
  solve_summary minimize(double* w);
  // The same run started from the incoming w.
  solve_summary minimize_from(double* w);

 private:
  // The run of both entry points; warm: start from w as given.
  solve_summary search(double* w, bool warm);
  // Approximate minimiser s of g.s + 1/2 s.H s over |s| <= delta, its CG
  // stopped once |r| <= cg_tolerance; r receives the final residual -g - H s.
  // d and Hd are the caller's work vectors of n doubles. Returns the number
  // of CG iterations.
  int truncated_cg(double delta, double cg_tolerance, const double* g, double* s, double* r,
                   double* d, double* Hd);

  double eps;
  int iteration_limit;
  function* objective;
  solve_context context;
};

// THE FAMILY'S ENTRIES (the table's rows of family trust_region, solver_kinds.h).
//
// A two-class problem over the row's objective with costs {positive,
// negative}, or a regression problem with its cost and zone problem.p, by
// trust_region_newton at the problem's tolerance with the
// iteration limit below. With a start, from the best, by the objective's
// value, of the last optimum and two extrapolations through the last two
// (linear in C and in log C), by minimize_from; then the start keeps w.
// Holds 2 x feature_count doubles a problem.
constexpr int trust_region_iteration_limit = 1000;

struct trust_region_start : family_start {
  std::vector<double> last, earlier;  // the optima at the last two costs; empty before
  double last_C = 0, earlier_C = 0;   // their costs

  // w, the optimum at C, becomes the last one.
  void keep(const double* w, int n, double C);
};

solve_summary solve_trust_region_problem(const solver_kind_info& kind, const solve_problem& problem,
                                         family_start* start, double* w);
std::unique_ptr<family_start> new_trust_region_start();

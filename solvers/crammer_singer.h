// Crammer-Singer multi-class support vector machine, dual coordinate descent.
//
// PROBLEM. With k classes, sample i of class y_i (a class number 0 .. k-1),
// row x_i and class costs C_y (each sample's C_(y_i) times its weight when the
// set has weights: sample costs, records.h), the solver minimises the dual
//
//   D(alpha) = 1/2 sum_m |w_m|^2 + sum_i sum_(m != y_i) alpha_i^m,
//   w_m = sum_i alpha_i^m x_i,
//   subject to  sum_m alpha_i^m = 0,  alpha_i^m <= 0 (m != y_i),
//               alpha_i^(y_i) <= C_(y_i),
//
// whose optimum is minus the optimum of the primal
//
//   P(w) = 1/2 sum_m |w_m|^2
//        + sum_i C_(y_i) max(0, max_(m != y_i) (1 + w_m.x_i - w_(y_i).x_i)).
//
// The gradient is G_i^m = w_m.x_i + 1 for m != y_i and w_(y_i).x_i for the own
// class; the violation of sample i is max_m G_i^m - min G_i^m, the minimum over
// the variables still below their bound.
//
// METHOD. Dual coordinate descent (Keerthi, Sundararajan, Chang, Hsieh, Lin,
// "A sequential dual method for large scale multi-class linear SVMs", KDD
// 2008). Each pass visits the active samples in a fresh random order (exactly
// `active` draws by shuffle_prefix, solve_context.h) and solves the sample's k-variable sub-problem
// exactly with one sort. Two levels of shrinking: a class whose variable sits at its bound with a
// gradient below the smallest free gradient leaves that sample's active
// classes, and a sample left with one class leaves the active samples. When a
// pass's largest violation drops below the shrink tolerance, everything is
// brought back and the tolerance halves; the solver stops only after a pass
// that began with everything active and whose largest violation is below eps.
//
// CONSTANTS.
//   shrink tolerance      starts at max(10 eps, 1.0), halves at each reset,
//                         never below eps
//   1e-12                 smallest violation a sample is acted on for, and the
//                         smallest change of a variable carried into w
//   10                    passes per progress mark "."; "*" marks a reset
//
// OUTPUT (the context's progress channel, through dual_progress.h, as the
// two-class dual solver): ".", "*" (each flushed), then
// "\noptimization finished, #iter = %d\n",
// "Warning: reaching max number of iterations\n" when the pass limit was
// reached, "Objective value = %lf\n" (the dual objective D above) and
// "nSV = %d\n" (the number of non-zero alphas), printed from the summary
// (solve_summary.h) optimize returns: the passes, D, the non-zeros, the last
// pass's largest violation against eps and the duality gap P(w) + D(alpha)
// (one more pass over the rows).
//
// REQUIRES. samples->labels are class numbers 0 .. nr_class-1; class_costs has
// nr_class entries > 0; every row index lies in 1 .. samples->feature_count.
// Both arrays are borrowed and must outlive the solver. The shuffle draws from
// the context's random_source, std::rand in a root context: seed it first for
// a repeatable run.
//
// WARM START. optimize_from starts from the caller's alpha instead of 0: the
// result of a solve of the same samples at other costs. Its only constraint
// that depends on the costs is alpha_i^(y_i) <= C_(y_i); a sample above its new
// bound has all of its alpha_i scaled by C_(y_i) / alpha_i^(y_i), which keeps
// the sum at 0 and the signs, so the start is feasible. w is rebuilt from it.
//
// ENSURES. optimize overwrites all feature_count x nr_class weights (feature by
// feature, class fastest: the weight of class m for feature j, 1-based, is
// w[(j - 1) * nr_class + m]). A failed allocation throws std::bad_alloc before
// the first pass; a request to stop throws interrupted_error at the start of a
// pass (solvers/interrupt.h), w then as the passes before left it and the
// caller's alpha untouched. non_finite_error (solvers/non_finite.h) ends a
// solve whose numbers overflowed: "the objective's curvature is not a finite
// number" before the first pass when some |x_i|^2 is not finite, "the
// objective's value is not a finite number" after the last when D(alpha) is
// not (no summary is printed then).
//
// COST. Per sample step: (non-zeros x active classes) for the gradient and
// (non-zeros x changed classes) for the update. Nothing is allocated inside the
// passes: the per-solve arrays are made before the first, the per-class ones
// (the sub-problem's sort copy among them) with the solver.
#pragma once

#include <memory>
#include <vector>

#include "solvers/records.h"
#include "solvers/solve_problem.h"

struct crammer_singer_solver_probe;  // test access to the sub-problem

class crammer_singer_solver {
 public:
  // samples->labels are class numbers 0 .. nr_class-1; class_costs has nr_class
  // entries. Both are borrowed and must outlive the solver. The passes print,
  // draw and poll through a copy of context (a root context when not given).
  crammer_singer_solver(const sample_set* samples, int nr_class, const double* class_costs,
                        double eps, int iteration_limit,
                        const solve_context& context = solve_context());
  // The per-class pointers point into the solver's own storage.
  crammer_singer_solver(const crammer_singer_solver&) = delete;
  crammer_singer_solver& operator=(const crammer_singer_solver&) = delete;

  // Overwrites w: feature_count x nr_class doubles, class running fastest.
  // When alpha is not null it receives the count x nr_class dual variables at
  // return, sample by sample (alpha_i^m at alpha[i * nr_class + m]), so that a
  // caller can check the constraints and the duality gap.
  solve_summary optimize(double* w, double* alpha = nullptr);
  // The same solve started from alpha (laid out as above; see WARM START),
  // which receives the final dual variables.
  solve_summary optimize_from(double* w, double* alpha);

 private:
  friend struct crammer_singer_solver_probe;
  struct solve_state;  // the per-solve arrays and counters (crammer_singer.cpp)

  // The passes until the stopping rule or the pass limit, then the summary,
  // printed and returned.
  solve_summary run(solve_state& state, double* w);
  // One sample's step in a pass: its gradient, the shrinking of its classes and
  // the exact solve of its sub-problem, carried into w. Returns false when the
  // sample itself is shrunk (one active class left). largest_violation keeps
  // the pass's maximum.
  bool sample_step(solve_state& state, int i, double* w, double& largest_violation);
  // The end-of-pass test: false to stop; otherwise, when the pass converged on
  // the active set, brings every sample and class back with a tighter tolerance.
  bool continue_after_pass(solve_state& state, double largest_violation);
  // The dual objective, the non-zero count and the duality gap into summary.
  void summarise(const solve_state& state, const double* w, solve_summary& summary);
  // P(w) of the header, given 1/2 sum_m |w_m|^2; a pass over the rows, the
  // class scores in sample_grad.
  double primal_objective(const double* w, double half_squared_norm);

  // Minimises 1/2 row_norm sum_p beta_p^2 + sum_p subproblem_coef[p] beta_p over
  // the first active_count positions, beta_t <= C_t, beta_p <= 0 otherwise, with
  // sum_p beta_p = 0 when t < active_count and sum_p beta_p = -C_t when the own
  // class has been shrunk (t >= active_count; it then sits at C_t). Writes
  // active_count values to new_values.
  void solve_class_subproblem(double row_norm, int t, double C_t, int active_count,
                              double* new_values);
  // Whether the variable at position p of the current sample, of value
  // alpha_value, is at its bound (the sample's own_cost at the own position t,
  // 0 elsewhere) with a gradient below g_low, so that it cannot move.
  bool is_shrinkable(int p, int t, double alpha_value, double g_low, double own_cost) const;
  // Moves the shrinkable classes of one sample behind its active ones (class
  // order, gradient and own position t follow) and returns the new count.
  int shrink_classes(int* class_order, const double* alpha_i, int active_count, int& t,
                     double g_low, double own_cost);
  // qsort comparison of two doubles, greatest first.
  static int descending_order(const void* x, const void* y);

  // The three per-class arrays below share one allocation made with the solver.
  std::vector<double> class_work;
  double* subproblem_coef;    // nr_class, by position in the sample's class order
  double* sample_grad;        // nr_class, by position in the sample's class order
  double* sorted_coef;        // nr_class: the sub-problem's sort copy
  const double* class_costs;  // nr_class, borrowed
  int feature_count;
  int count;
  int nr_class;
  int iteration_limit;
  double eps;
  const sample_set* samples;  // borrowed; labels are class numbers
  solve_context context;
};

// THE FAMILY'S ENTRIES (the table's rows of family crammer_singer,
// solver_kinds.h): one problem over the class numbers with the class costs,
// at the problem's tolerance and the pass limit below. With a start, from its
// alpha times C / the C it was left at (the bounded alpha move with their
// bound), by optimize_from. Holds count x nr_class doubles.
constexpr int crammer_singer_pass_limit = 100000;

struct crammer_singer_start : family_start {
  std::vector<double> alpha;  // the last solve's dual variables; empty before
  double C = 0;               // its plain cost
};

solve_summary solve_crammer_singer_problem(const solver_kind_info& kind,
                                           const solve_problem& problem, family_start* start,
                                           double* w);
std::unique_ptr<family_start> new_crammer_singer_start();

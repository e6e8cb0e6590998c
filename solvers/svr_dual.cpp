#include "solvers/svr_dual.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "solvers/dual_progress.h"
#include "solvers/dual_sample_terms.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "solvers/sparse_rows.h"
#include "solvers/svm_dual.h"  // dual_loss, which the rows name the loss by

// The one-variable sub-problem. With every other variable fixed,
//
//   f(beta + d e_i) = f(beta) + g_i d + 1/2 q_i d^2 + p (|beta_i + d| - |beta_i|),
//   g_i = w.x_i - y_i + D_i beta_i,   q_i = x_i.x_i + D_i,
//
// because w = sum_j beta_j x_j carries the coupling term. On each side of 0
// it is a parabola, with slope g_i + p (right) and g_i - p (left) at d = 0;
// their vertices are beta_i - (g_i + p) / q_i and beta_i - (g_i - p) / q_i.
// The first lies right of 0 exactly when g_i + p < q_i beta_i, the second
// left of 0 exactly when g_i - p > q_i beta_i, and since p >= 0 at most one
// does; when neither, the kink 0 is the minimiser. The convex function
// restricted to [-U_i, U_i] is then minimised by clipping that point, and w
// moves by (new - old) x_i.
//
// Optimality. beta is optimal exactly when every minimum-norm subgradient
// (projected onto the box)
//
//   v_i = g_i + p at beta_i > 0, g_i - p at beta_i < 0, the point of
//         [g_i - p, g_i + p] nearest 0 at beta_i = 0, and 0 at a bound the
//         subgradient pushes against
//
// is 0. At beta = 0, w = 0 and g_i = -y_i, so |v_i| = max(0, |y_i| - p).
//
// Shrinking. A variable at 0 whose interval [g_i - p, g_i + p] holds 0 with
// room M / l on both sides, or one at +U_i (-U_i) whose subgradient pushes
// outward by more than M / l, is expected to stay where it is and is dropped
// from the active set (M: the previous pass's largest violation, the margin
// the average size of one, as for the L1 types' shrinking). Because the
// guess can be wrong, convergence of the active set only triggers a reset to
// all samples; the solve ends on a converged pass over everything.

namespace {

constexpr int max_passes = 20000;
constexpr double change_threshold = 1e-12;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double tolerance_share = 0.1;  // svr_dual.h, STOPPING RULE

// The violation |v_i| of a variable at beta with the one-sided slopes
// right = g + p and left = g - p, unless it is to be shrunk (margin: M / l).
struct examined {
  bool shrink;
  double violation;
};

inline examined examine(double beta, double right, double left, double upper, double margin) {
  if (beta == 0) {
    if (right < 0) return {false, -right};
    if (left > 0) return {false, left};
    return {(right > margin && left < -margin), 0};
  }
  if (beta == upper && right <= 0) return {(right < -margin), 0};
  if (beta == -upper && left >= 0) return {(left > margin), 0};
  return {false, std::fabs(beta > 0 ? right : left)};
}

// The exact minimiser of the sub-problem (above). An empty row under the L1
// loss has q = 0: a violated variable's step is +-inf under IEEE division and
// the clip sends it to its bound, the true minimiser of the then linear
// sub-problem; w is left unchanged.
inline double minimiser(double beta, double right, double left, double q, double upper) {
  double next = 0;
  if (right < q * beta)
    next = beta - right / q;
  else if (left > q * beta)
    next = beta - left / q;
  return std::min(std::max(next, -upper), upper);
}

// sum_i max(0, |y_i| - p): the stopping rule's measure at beta = 0.
double violation_at_zero(const sample_set& samples, double p) {
  double sum = 0;
  for (int i = 0; i < samples.count; ++i) sum += std::max(0.0, std::fabs(samples.targets[i]) - p);
  return sum;
}

// P(w) = 1/2 |w|^2 + sum_i C_i loss(max(0, |y_i - w.x_i| - p)), one pass
// over the rows, given |w|^2; with f(beta) it gives the duality gap.
double primal_objective(const sample_set& samples, const double* w, double w_squared, bool l1,
                        double cost, double p) {
  double value = w_squared / 2;
  for (int i = 0; i < samples.count; ++i) {
    const double r = std::max(0.0, std::fabs(samples.targets[i] - row_dot(samples.rows[i], w)) - p);
    value += weighted_cost(samples, i, cost) * (l1 ? r : r * r);
  }
  return value;
}

// The summary's objective f(beta) (from w and beta alone, since
// w = sum beta_i x_i), its non-zero count and its duality gap.
void close_summary(const sample_set& samples, const double* w, const double* beta,
                   const dual_sample_terms& terms, bool l1, double cost, double p,
                   solve_summary& summary) {
  double w_squared = 0;
  for (int j = 0; j < samples.feature_count; ++j) w_squared += w[j] * w[j];
  double objective = w_squared / 2;
  int support_vectors = 0;
  for (int i = 0; i < samples.count; ++i) {
    objective +=
        beta[i] * (beta[i] * terms.diagonal(i) / 2 - samples.targets[i]) + p * std::fabs(beta[i]);
    if (beta[i] != 0) ++support_vectors;
  }
  if (!std::isfinite(objective))
    throw non_finite_error("the objective's value is not a finite number");
  summary.objective = objective;
  summary.nonzero_duals = support_vectors;
  summary.has_duality_gap = true;
  summary.duality_gap = primal_objective(samples, w, w_squared, l1, cost, p) + objective;
}

// The solve. With warm, beta holds the start on entry (clipped here to this
// solve's box); otherwise its contents are ignored and the start is 0.
solve_summary solve(const solve_context& context, const sample_set& samples, double* w,
                    double* beta, double eps, double cost, double p, bool l1, bool warm) {
  const int l = samples.count;
  const int n = samples.feature_count;
  const dual_sample_terms terms(samples, l1,
                                [&](int i) { return weighted_cost(samples, i, cost); });
  std::vector<int> order(l);
  solve_summary summary;
  summary.tolerance = eps * tolerance_share * violation_at_zero(samples, p);

  std::fill(w, w + n, 0.0);
  for (int i = 0; i < l; ++i) {
    // An overflowed |x_i|^2 (values near 1e155) makes the sample's step zero:
    // it would never move, and NaN values poison every step.
    if (!std::isfinite(terms.q(i)))
      throw non_finite_error("the objective's curvature is not a finite number");
    order[i] = i;
    // Every |y_i| <= p: beta = 0 is the optimum, and any other start would
    // need an infinitely precise solve to meet a tolerance of 0.
    if (!warm || summary.tolerance == 0) {
      beta[i] = 0;
      continue;
    }
    const double upper = terms.upper(i);
    beta[i] = std::min(std::max(beta[i], -upper), upper);
    if (beta[i] != 0) add_scaled_row(samples.rows[i], beta[i], w);
  }
  if (summary.tolerance == 0) {
    close_summary(samples, w, beta, terms, l1, cost, p, summary);
    report_dual_summary(context, summary, max_passes);
    return summary;
  }

  int active = l;
  double largest_old = infinity;
  summary.reason = stop_reason::iteration_limit;
  do {
    context.throw_if_interrupted();  // once a pass: a pass is long enough to be worth a poll
    // The order left by the previous pass is shuffled again, never reset.
    context.shuffle_prefix(order.data(), active);
    const double margin = largest_old / l;
    double largest = 0, norm = 0;

    for (int s = 0; s < active;) {
      const int i = order[s];
      const feature_entry* row = samples.rows[i];
      if (s + 2 < active) prefetch_row(samples.rows[order[s + 2]]);
      const double upper = terms.upper(i);
      const double g = row_dot(row, w) - samples.targets[i] + terms.diagonal(i) * beta[i];

      const examined verdict = examine(beta[i], g + p, g - p, upper, margin);
      if (verdict.shrink) {
        // The last active sample takes this position and is examined next.
        --active;
        std::swap(order[s], order[active]);
        continue;
      }
      largest = std::max(largest, verdict.violation);
      norm += verdict.violation;

      if (verdict.violation > change_threshold) {
        const double old_beta = beta[i];
        beta[i] = minimiser(beta[i], g + p, g - p, terms.q(i), upper);
        add_scaled_row(row, beta[i] - old_beta, w);
      }
      ++s;
    }

    ++summary.iterations;
    mark_dual_pass(context, summary.iterations);
    summary.optimality = norm;

    if (norm <= summary.tolerance) {
      if (active == l) {
        summary.reason = stop_reason::tolerance_met;
        break;
      }
      active = l;
      mark_dual_reset(context);
      largest_old = infinity;
    } else {
      // A pass that saw no violation gives no yardstick.
      largest_old = largest > 0 ? largest : infinity;
    }
  } while (summary.iterations < max_passes);

  close_summary(samples, w, beta, terms, l1, cost, p, summary);
  report_dual_summary(context, summary, max_passes);
  return summary;
}

}  // namespace

solve_summary solve_svr_dual_problem(const solver_kind_info& kind, const solve_problem& problem,
                                     family_start* start, double* w) {
  const sample_set& samples = *problem.samples;
  const bool l1 = kind.loss == dual_loss::hinge;
  auto* series = static_cast<svr_dual_start*>(start);
  std::vector<double> own;
  std::vector<double>& beta = series != nullptr ? series->beta : own;
  const bool warm = !beta.empty();
  if (warm) {
    const double ratio = series->C > 0 ? problem.C / series->C : 1;
    for (double& value : beta) value *= ratio;
  } else {
    beta.resize(static_cast<std::size_t>(samples.count));
  }
  const solve_summary summary = solve(*problem.context, samples, w, beta.data(), problem.tolerance,
                                      problem.costs[0], problem.p, l1, warm);
  if (series != nullptr) series->C = problem.C;
  return summary;
}

std::unique_ptr<family_start> new_svr_dual_start() {
  return std::unique_ptr<family_start>(new svr_dual_start);
}

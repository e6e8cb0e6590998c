#include "solvers/svm_dual.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "solvers/dual_progress.h"
#include "solvers/dual_sample_terms.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "solvers/solver_kinds.h"
#include "solvers/sparse_rows.h"

// The one-variable sub-problem. With every other variable fixed,
//
//   f(alpha + d e_i) = f(alpha) + g_i d + 1/2 q_i d^2,
//   g_i = y_i w.x_i - 1 + D_i alpha_i,   q_i = x_i.x_i + D_i   (y_i^2 = 1),
//
// because w = sum_j alpha_j y_j x_j carries the whole coupling term. A convex
// parabola restricted to an interval is minimised by clipping its vertex, so
// the exact coordinate minimiser is
//
//   alpha_i <- min(max(alpha_i - g_i / q_i, 0), U_i),
//
// and w moves by (new - old) y_i x_i: the row's non-zeros are read once for
// g_i and once for the update, nothing else is touched.
//
// Optimality. alpha is optimal exactly when every projected gradient
//
//   pg_i = g_i at 0 < alpha_i < U_i,  min(g_i, 0) at alpha_i = 0,  max(g_i, 0) at U_i
//
// is zero; the spread max pg - min pg over a pass measures how far the pass
// was from that, and is what eps bounds.
//
// Shrinking. A variable at 0 whose gradient exceeds the largest projected
// gradient of the previous pass (upper_old), or one at U whose gradient is
// below the smallest (lower_old), is pushed against its bound harder than
// anything that was still moving, so it is expected to stay there and is
// dropped from the active set. When the previous pass saw no positive
// projected gradient there is no yardstick, and upper_old = +inf shrinks
// nothing at 0 (likewise lower_old = -inf at U). Because the guess can be
// wrong, convergence of the active set only triggers a reset to all samples;
// the solve ends on a converged pass over everything.

namespace {

constexpr int max_passes = 20000;
constexpr double change_threshold = 1e-12;
constexpr double infinity = std::numeric_limits<double>::infinity();

// The projected gradient of a variable at alpha with gradient g, unless the
// variable is to be shrunk: at a bound and pushed outward harder than the
// previous pass's extremes upper_old / lower_old.
struct examined {
  bool shrink;
  double pg;
};

inline examined examine(double g, double alpha, double upper, double upper_old, double lower_old) {
  if (alpha == 0) return {(g > upper_old), (g < 0 ? g : 0)};
  if (alpha == upper) return {(g < lower_old), (g > 0 ? g : 0)};
  return {false, g};
}

// The primal objective at w: 1/2 |w|^2 + sum_i C_i loss(y_i w.x_i), one
// pass over the rows, given |w|^2; with the dual objective it gives the
// duality gap.
double primal_objective(const sample_set* samples, const double* w, double w_squared,
                        dual_loss loss_type, double positive_cost, double negative_cost) {
  double value = w_squared / 2;
  for (int i = 0; i < samples->count; ++i) {
    const bool positive = samples->labels[i] > 0;
    const double margin = (positive ? 1 : -1) * row_dot(samples->rows[i], w);
    const double hinge = std::max(0.0, 1 - margin);
    value += sample_cost(*samples, i, positive_cost, negative_cost) *
             (loss_type == dual_loss::hinge ? hinge : hinge * hinge);
  }
  return value;
}

// The summary's objective f(alpha) = 1/2 w.w + 1/2 sum D_i alpha_i^2 -
// sum alpha_i (from w and alpha alone, since w = sum alpha_i y_i x_i), its
// non-zero count and its duality gap.
void close_summary(const sample_set* samples, const double* w, const double* alpha,
                   const dual_sample_terms& terms, dual_loss loss_type, double positive_cost,
                   double negative_cost, solve_summary& summary) {
  double w_squared = 0;
  for (int j = 0; j < samples->feature_count; ++j) w_squared += w[j] * w[j];
  double twice_objective = w_squared;
  int support_vectors = 0;
  for (int i = 0; i < samples->count; ++i) {
    twice_objective += alpha[i] * (alpha[i] * terms.diagonal(i) - 2);
    if (alpha[i] > 0) ++support_vectors;
  }
  if (!std::isfinite(twice_objective))
    throw non_finite_error("the objective's value is not a finite number");
  summary.objective = twice_objective / 2;
  summary.nonzero_duals = support_vectors;
  summary.has_duality_gap = true;
  summary.duality_gap =
      primal_objective(samples, w, w_squared, loss_type, positive_cost, negative_cost) +
      summary.objective;
}

// The solve of all three entry points. With warm, alpha holds the start on
// entry; otherwise its contents are ignored and the start is alpha = 0.
solve_summary solve(const solve_context& context, const sample_set* samples, double* w,
                    double* alpha, double eps, double positive_cost, double negative_cost,
                    dual_loss loss_type, bool warm) {
  const int l = samples->count;
  const int n = samples->feature_count;
  const dual_sample_terms terms(*samples, loss_type == dual_loss::hinge, [&](int i) {
    return sample_cost(*samples, i, positive_cost, negative_cost);
  });

  std::vector<signed char> side(l);  // 1 positive, 0 negative; sign = 2 * side - 1
  std::vector<int> order(l);

  std::fill(w, w + n, 0.0);
  for (int i = 0; i < l; ++i) {
    side[i] = samples->labels[i] > 0 ? 1 : 0;
    // An overflowed |x_i|^2 (values near 1e155) makes the sample's step
    // g / q zero: it would never move, and NaN values poison every step.
    if (!std::isfinite(terms.q(i)))
      throw non_finite_error("the objective's curvature is not a finite number");
    order[i] = i;
    if (!warm) {
      alpha[i] = 0;
      continue;
    }
    // Into [0, U_i] of the costs of this solve (a NaN start counts as 0), and
    // w = sum alpha_i y_i x_i to match.
    const double upper = terms.upper(i);
    alpha[i] = alpha[i] > 0 ? std::min(alpha[i], upper) : 0.0;
    if (alpha[i] != 0) add_scaled_row(samples->rows[i], side[i] ? alpha[i] : -alpha[i], w);
  }

  int active = l;
  int iter = 0;
  double upper_old = infinity;
  double lower_old = -infinity;
  solve_summary summary;
  summary.tolerance = eps;
  summary.reason = stop_reason::iteration_limit;

  do {
    context.throw_if_interrupted();  // once a pass: a pass is long enough to be worth a poll
    double pg_max = -infinity;
    double pg_min = infinity;
    // The order left by the previous pass is shuffled again, never reset.
    context.shuffle_prefix(order.data(), active);

    for (int s = 0; s < active;) {
      const int i = order[s];
      const feature_entry* row = samples->rows[i];
      if (s + 2 < active) prefetch_row(samples->rows[order[s + 2]]);
      const double sign = side[i] ? 1.0 : -1.0;
      const double upper = terms.upper(i);
      const double g = sign * row_dot(row, w) - 1 + terms.diagonal(i) * alpha[i];

      const examined verdict = examine(g, alpha[i], upper, upper_old, lower_old);
      if (verdict.shrink) {
        // The last active sample takes this position and is examined next.
        --active;
        std::swap(order[s], order[active]);
        continue;
      }
      const double pg = verdict.pg;

      pg_max = std::max(pg_max, pg);
      pg_min = std::min(pg_min, pg);

      if (std::fabs(pg) > change_threshold) {
        const double old_alpha = alpha[i];
        // An empty row under the hinge loss has q = 0 and g = -1: the step is
        // +inf under IEEE division and the clip sends alpha to U, the true
        // minimiser of the then linear sub-problem; w is left unchanged.
        alpha[i] = std::min(std::max(alpha[i] - g / terms.q(i), 0.0), upper);
        add_scaled_row(row, (alpha[i] - old_alpha) * sign, w);
      }
      ++s;
    }

    ++iter;
    mark_dual_pass(context, iter);
    summary.optimality = pg_max - pg_min;

    if (pg_max - pg_min <= eps) {
      if (active == l) {
        summary.reason = stop_reason::tolerance_met;
        break;
      }
      active = l;
      mark_dual_reset(context);
      upper_old = infinity;
      lower_old = -infinity;
    } else {
      upper_old = pg_max <= 0 ? infinity : pg_max;
      lower_old = pg_min >= 0 ? -infinity : pg_min;
    }
  } while (iter < max_passes);

  summary.iterations = iter;
  close_summary(samples, w, alpha, terms, loss_type, positive_cost, negative_cost, summary);
  report_dual_summary(context, summary, max_passes);
  return summary;
}

}  // namespace

solve_summary solve_svm_dual(const sample_set* samples, double* w, double eps, double positive_cost,
                             double negative_cost, dual_loss loss, const solve_context& context) {
  std::vector<double> alpha(samples->count);
  return solve(context, samples, w, alpha.data(), eps, positive_cost, negative_cost, loss, false);
}

solve_summary solve_svm_dual_with_alpha(const sample_set* samples, double* w, double* alpha,
                                        double eps, double positive_cost, double negative_cost,
                                        dual_loss loss, const solve_context& context) {
  return solve(context, samples, w, alpha, eps, positive_cost, negative_cost, loss, false);
}

solve_summary solve_svm_dual_from_alpha(const sample_set* samples, double* w, double* alpha,
                                        double eps, double positive_cost, double negative_cost,
                                        dual_loss loss, const solve_context& context) {
  return solve(context, samples, w, alpha, eps, positive_cost, negative_cost, loss, true);
}

solve_summary solve_dual_problem(const solver_kind_info& kind, const solve_problem& problem,
                                 family_start* start, double* w) {
  const sample_set* samples = problem.samples;
  const double positive_cost = problem.costs[0], negative_cost = problem.costs[1];
  auto* series = static_cast<dual_start*>(start);
  if (series == nullptr)
    return solve_svm_dual(samples, w, problem.tolerance, positive_cost, negative_cost, kind.loss,
                          *problem.context);
  std::vector<double>& alpha = series->alpha;
  const bool warm = !alpha.empty();
  if (warm) {
    const double ratio = series->C > 0 ? problem.C / series->C : 1;
    for (double& value : alpha) value *= ratio;
  } else {
    alpha.resize(static_cast<std::size_t>(samples->count));
  }
  const solve_summary summary = solve(*problem.context, samples, w, alpha.data(), problem.tolerance,
                                      positive_cost, negative_cost, kind.loss, warm);
  series->C = problem.C;
  return summary;
}

std::unique_ptr<family_start> new_dual_start() {
  return std::unique_ptr<family_start>(new dual_start);
}

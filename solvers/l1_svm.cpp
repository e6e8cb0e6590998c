#include "solvers/l1_svm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "solvers/dual_progress.h"
#include "solvers/interrupt.h"
#include "solvers/l1_blocks.h"
#include "solvers/l1_subgradient.h"
#include "solvers/non_finite.h"

// The one-dimensional problem. Along feature j, with phi(b) = max(0, b)^2 and
// b_i(w + z e_j) = b_i - z y_i x_ij,
//
//   L'_j  = -2 sum_{b_i > 0} C_i y_i x_ij b_i,
//   L''_j =  2 sum_{b_i > 0} C_i x_ij^2        (phi is not twice differentiable
//                                               at 0: its generalised second
//                                               derivative, 2 on b > 0),
//
// and the model  L'_j z + 1/2 L''_j z^2 + |w_j + z|  is a parabola plus a kink
// at z = -w_j. Its minimiser is the parabola's vertex on the side of the kink
// where the sign of w_j + z agrees with the slope used:
//
//   d = -(L'_j + 1) / L''_j   when L'_j + 1 <= L''_j w_j,
//   d = -(L'_j - 1) / L''_j   when L'_j - 1 >= L''_j w_j,
//   d = -w_j                  otherwise (the kink itself: the soft threshold).
//
// Line search. The model is only quadratic where no b_i crosses 0, so the step
// lambda d (lambda = 1, 1/2, ...) is taken when the true change of F is at most
// sigma lambda (L'_j d + |w_j + d| - |w_j|), a negative number whenever d != 0
// (Armijo's rule with the L1 change inside). Because phi' is 2-Lipschitz,
//
//   L(w + t e_j) - L(w) <= L'_j t + t^2 sum_i C_i x_ij^2,
//
// so a step that the bound already accepts needs no pass over the column to
// evaluate; most accepted steps are accepted by the bound, and the column is
// then read once for the derivatives and once for the update of b.
//
// Shrinking. A feature at 0 whose derivative lies inside (-1, 1) by more than
// the previous pass's worst violation over l is held at 0 by the L1 term with
// room to spare, so it is expected to stay there and is dropped from the
// active set. Because the guess can be wrong, convergence of the active set
// only triggers a reset to all features; the solve ends on a converged pass
// over everything.

namespace {

constexpr double sigma = 0.01;
constexpr double step_factor = 0.5;
constexpr int line_search_trials = 20;
constexpr double curvature_floor = 1e-12;
// The stop asks the subgradient to fall to a quarter of eps relative to
// w = 0: the squared hinge's objective gap goes as the square of the
// subgradient, and at eps itself -e 1e-4 left the names rows up to 1.1e-5
// from the optimum (0.7e-6 at a quarter, over 12 draws' orders), and -e 0.01
// ten times further than the logistic type's Newton steps.
constexpr double tolerance_share = 0.25;
constexpr double infinity = std::numeric_limits<double>::infinity();

double squared_hinge(double b) { return b > 0 ? b * b : 0; }

// What the sweep keeps per sample: its cost and sign, and b_i = 1 - y_i w.x_i.
struct sample_state {
  std::vector<double> cost;
  std::vector<double> sign;
  std::vector<double> b;
};

// The scatter reads only the columns of w's non-zeros: a sparse warm start
// costs little, so it stays outside the blocks.
sample_state initial_state(const sample_set& set, const column_view& columns, double positive_cost,
                           double negative_cost, const double* w, l1_blocks& blocks) {
  const auto l = static_cast<std::size_t>(set.count);
  sample_state state{std::vector<double>(l), std::vector<double>(l), std::vector<double>(l, 1.0)};
  blocks.each([&](int first, int last) {
    for (int i = first; i < last; ++i) {
      state.cost[i] = sample_cost(set, i, positive_cost, negative_cost);
      state.sign[i] = set.labels[i] > 0 ? 1 : -1;
    }
  });
  for (int j = 0; j < columns.feature_count; ++j) {
    if (w[j] == 0) continue;
    for (std::size_t e = columns.begin(j); e < columns.end(j); ++e) {
      const int i = columns.samples[e];
      state.b[i] -= state.sign[i] * w[j] * columns.values[e];
    }
  }
  return state;
}

// sum_i C_i x_ij^2 per column: the line search's curvature bound.
std::vector<double> column_curvatures(const column_view& columns, const sample_state& state,
                                      l1_blocks& blocks) {
  std::vector<double> curvature(static_cast<std::size_t>(columns.feature_count));
  blocks.each_range(columns.feature_count, [&](int first, int last) {
    for (int j = first; j < last; ++j) {
      double sum = 0;
      for (std::size_t e = columns.begin(j); e < columns.end(j); ++e) {
        const double x = columns.values[e];
        sum += state.cost[columns.samples[e]] * x * x;
      }
      curvature[j] = sum;
    }
  });
  // An overflowed column (values near 1e155) would make every step 0 or NaN.
  for (double sum : curvature)
    if (!std::isfinite(sum))
      throw non_finite_error("the objective's curvature is not a finite number");
  return curvature;
}

struct derivatives {
  double first;
  double second;
};

derivatives column_derivatives(const column_view& columns, const sample_state& state, int j) {
  double first = 0, second = 0;
  for (std::size_t e = columns.begin(j); e < columns.end(j); ++e) {
    const int i = columns.samples[e];
    const double b = state.b[i];
    if (b <= 0) continue;
    const double x = columns.values[e];
    const double cx = state.cost[i] * x;
    first -= cx * state.sign[i] * b;
    second += cx * x;
  }
  return {2 * first, std::max(2 * second, curvature_floor)};
}

// The model's minimiser along j (see the top of the file).
double newton_direction(double w_j, const derivatives& d) {
  if (d.first + 1 <= d.second * w_j) return -(d.first + 1) / d.second;
  if (d.first - 1 >= d.second * w_j) return -(d.first - 1) / d.second;
  return -w_j;
}

// L(w + z e_j) - L(w), one pass over the column.
double loss_change(const column_view& columns, const sample_state& state, int j, double z) {
  double change = 0;
  for (std::size_t e = columns.begin(j); e < columns.end(j); ++e) {
    const int i = columns.samples[e];
    const double b = state.b[i];
    const double moved = b - z * state.sign[i] * columns.values[e];
    change += state.cost[i] * (squared_hinge(moved) - squared_hinge(b));
  }
  return change;
}

// Backtracks from the full step d and takes the first step the rule accepts,
// updating w_j and b; a feature no trial improves is left as it is.
void line_search(const column_view& columns, sample_state& state, int j, double curvature,
                 const derivatives& g, double d, double& w_j) {
  const double predicted = g.first * d + std::fabs(w_j + d) - std::fabs(w_j);
  double lambda = 1;
  for (int trial = 0; trial < line_search_trials; ++trial, lambda *= step_factor) {
    const double z = lambda * d;
    const double l1_change = std::fabs(w_j + z) - std::fabs(w_j);
    const double goal = sigma * lambda * predicted;
    const bool bound_accepts = g.first * z + z * z * curvature + l1_change <= goal;
    if (bound_accepts || loss_change(columns, state, j, z) + l1_change <= goal) {
      w_j += z;
      for (std::size_t e = columns.begin(j); e < columns.end(j); ++e) {
        const int i = columns.samples[e];
        state.b[i] -= z * state.sign[i] * columns.values[e];
      }
      return;
    }
  }
}

double objective_value(const sample_state& state, const double* w, int n, l1_blocks& blocks) {
  double value = 0;
  for (int j = 0; j < n; ++j) value += std::fabs(w[j]);
  return value + blocks.sum([&](int i) { return state.cost[i] * squared_hinge(state.b[i]); });
}

void report(const solve_context& context, const solve_summary& summary, int n) {
  context.emit(text_channel::progress, "\noptimization finished, #iter = %d\n", summary.iterations);
  if (summary.iterations >= l1_svm_pass_limit)
    context.emit(text_channel::progress, "Warning: reaching max number of iterations\n");
  context.emit(text_channel::progress, "Objective value = %lf\n", summary.objective);
  context.emit(text_channel::progress, "#nonzeros/#features = %d/%d\n", summary.nonzero_weights, n);
}

// dL/dw_j at w = 0 for features first .. last - 1.
void loss_gradient_at_zero(const sample_set& set, const column_view& columns, double positive_cost,
                           double negative_cost, int first, int last, double* gradient) {
  for (int j = first; j < last; ++j) {
    double sum = 0;
    for (std::size_t e = columns.begin(j); e < columns.end(j); ++e) {
      const int i = columns.samples[e];
      const double y = set.labels[i] > 0 ? 1 : -1;
      sum += sample_cost(set, i, positive_cost, negative_cost) * y * columns.values[e];
    }
    gradient[j] = -2 * sum;
  }
}

// The subgradient 1-norm at w = 0 under the solve's costs.
double violation_at_zero(const sample_set& set, const column_view& columns, double positive_cost,
                         double negative_cost, l1_blocks& blocks) {
  std::vector<double> gradient(static_cast<std::size_t>(columns.feature_count));
  blocks.each_range(columns.feature_count, [&](int first, int last) {
    loss_gradient_at_zero(set, columns, positive_cost, negative_cost, first, last, gradient.data());
  });
  double sum = 0;
  for (double g : gradient) sum += l1_violation_at_zero(g);
  return sum;
}

}  // namespace

void l1_svm_loss_gradient_at_zero(const sample_set& set, const column_view& columns,
                                  double positive_cost, double negative_cost, double* gradient) {
  loss_gradient_at_zero(set, columns, positive_cost, negative_cost, 0, columns.feature_count,
                        gradient);
}

double l1_svm_smallest_cost(const sample_set& set, const column_view& columns,
                            double positive_factor, double negative_factor) {
  std::vector<double> gradient(static_cast<std::size_t>(columns.feature_count));
  l1_svm_loss_gradient_at_zero(set, columns, positive_factor, negative_factor, gradient.data());
  return l1_first_cost(gradient);
}

solve_summary solve_l1_svm(const solve_context& context, const sample_set& set,
                           const column_view& columns, double positive_cost, double negative_cost,
                           double eps, double* w, row_block_executor* executor) {
  const int n = columns.feature_count;
  l1_blocks blocks(set.count, executor);
  solve_summary summary;
  const double at_zero = violation_at_zero(set, columns, positive_cost, negative_cost, blocks);
  // A NaN or infinite cost would otherwise stop at once on a NaN tolerance
  // and hand back w as a model.
  if (!std::isfinite(at_zero))
    throw non_finite_error("the objective's gradient is not a finite number");
  summary.tolerance = eps * tolerance_share * at_zero;
  if (summary.tolerance == 0) {
    // Every |L'_j(0)| <= 1: w = 0 meets the optimality conditions exactly,
    // and any other start would need an infinitely precise solve to reach a
    // relative tolerance of 0.
    std::fill(w, w + n, 0.0);
    summary.objective = objective_value(
        initial_state(set, columns, positive_cost, negative_cost, w, blocks), w, n, blocks);
    report(context, summary, n);
    return summary;
  }

  sample_state state = initial_state(set, columns, positive_cost, negative_cost, w, blocks);
  const std::vector<double> curvature = column_curvatures(columns, state, blocks);
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) order[j] = j;

  int active = n;
  double largest_old = infinity;
  // A feature shrunk early may belong to the solution after all, and is seen
  // again only when the active ones meet the tolerance, which a slow solve
  // may never do: so every tenfold fall of the measure since the last pass
  // over all features brings them back too, or a tight -e would end on the
  // pass limit farther from the optimum than a loose one.
  double next_review = infinity;
  summary.reason = stop_reason::iteration_limit;
  while (summary.iterations < l1_svm_pass_limit) {
    context.throw_if_interrupted();
    const bool full_pass = active == n;
    // The order left by the previous pass is shuffled again, never reset.
    context.shuffle_prefix(order.data(), active);
    const double margin = largest_old / set.count;
    double largest = 0, norm = 0;

    for (int s = 0; s < active;) {
      const int j = order[s];
      const derivatives g = column_derivatives(columns, state, j);
      if (w[j] == 0 && std::fabs(g.first) < 1 - margin) {
        // The last active feature takes this position and is examined next.
        --active;
        std::swap(order[s], order[active]);
        continue;
      }
      const double v = l1_violation(w[j], g.first);
      largest = std::max(largest, v);
      norm += v;
      const double d = newton_direction(w[j], g);
      if (d != 0) line_search(columns, state, j, curvature[j], g, d, w[j]);
      ++s;
    }

    ++summary.iterations;
    mark_dual_pass(context, summary.iterations);
    summary.optimality = norm;
    if (full_pass) next_review = norm / 10;
    if (norm <= summary.tolerance && active == n) {
      summary.reason = stop_reason::tolerance_met;
      break;
    }
    if (norm <= summary.tolerance || (active < n && norm <= next_review)) {
      active = n;
      mark_dual_reset(context);
      largest_old = infinity;
    } else {
      largest_old = largest;
    }
  }

  summary.objective = objective_value(state, w, n, blocks);
  if (!std::isfinite(summary.objective))
    throw non_finite_error("the objective's value is not a finite number");
  summary.nonzero_weights =
      static_cast<int>(std::count_if(w, w + n, [](double x) { return x != 0; }));
  report(context, summary, n);
  return summary;
}

#include "solvers/l1_logistic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "solvers/interrupt.h"
#include "solvers/l1_blocks.h"
#include "solvers/l1_subgradient.h"
#include "solvers/non_finite.h"

// Writing p_i = 1 / (1 + exp(-w.x_i)) and t_i = 1 for a positive sample, 0
// for a negative one, sample i's loss log(1 + exp(-y_i w.x_i)) has the
// derivative p_i - t_i and the curvature p_i (1 - p_i) in w.x_i, so
//
//   g_j = sum_i C_i (p_i - t_i) x_ij,   H_jj = sum_i D_i x_ij^2,  D_i = C_i p_i (1 - p_i),
//
// and the model's partial derivative at d is g_j + sum_i D_i x_ij (X d)_i.
// The coordinate's sub-problem, min over z of G z + 1/2 H z^2 + |u + z| with
// u = w_j + d_j, is a soft threshold:
//
//   z = -(G + 1) / H  if G + 1 <= H u,   -(G - 1) / H  if G - 1 >= H u,   -u  otherwise.

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Keeps H_jj > 0 for a column whose samples all sit where the loss is flat
// (or an empty one), where the soft threshold would divide by 0.
constexpr double curvature_floor = 1e-12;
// Past the first tens of passes the inner loop gains little on correlated
// columns: on the names rows and a generated 10^5 x 10^4 set, 30 took 20 to
// 50% less time than 100 to the same objective at -e 1e-3 and 1e-4, and a
// cap of 10 made the outer steps too many at 1e-6.
constexpr int inner_pass_limit = 30;
constexpr double inner_tolerance_factor = 0.1;
constexpr int line_search_limit = 20;
constexpr double armijo_sigma = 0.01;
// A coordinate step smaller than this moves nothing worth the pass over its column.
constexpr double step_threshold = 1e-12;

// exp(-|m|) from m and e = exp(m), without another exp: 1/e or e.
inline double exp_minus_abs(double m, double e) { return m >= 0 ? 1 / e : e; }

// log(1 + exp(-y m)), exact where exp(m) overflows or underflows.
inline double sample_loss(bool positive, double m, double e) {
  const double margin = positive ? m : -m;
  return std::log1p(exp_minus_abs(m, e)) + std::max(0.0, -margin);
}

// 1 / (1 + exp(-m)), likewise.
inline double probability(double m, double e) { return m >= 0 ? 1 / (1 + 1 / e) : e / (1 + e); }

inline double soft_threshold_step(double G, double H, double u) {
  if (G + 1 <= H * u) return -(G + 1) / H;
  if (G - 1 >= H * u) return -(G - 1) / H;
  return -u;
}

// g_j for features first .. last - 1 (see l1_logistic_gradient_at_zero).
void gradient_at_zero(const sample_set& set, const column_view& view, double positive_cost,
                      double negative_cost, int first, int last, double* g) {
  for (int j = first; j < last; ++j) {
    double sum = 0;
    for (std::size_t e = view.begin(j); e < view.end(j); ++e) {
      const int i = view.samples[e];
      const double factor = set.labels[i] > 0 ? -0.5 : 0.5;
      sum += sample_cost(set, i, positive_cost, negative_cost) * factor * view.values[e];
    }
    g[j] = sum;
  }
}

double subgradient_norm_at_zero(const sample_set& set, const column_view& view,
                                double positive_cost, double negative_cost, l1_blocks& blocks) {
  std::vector<double> g(static_cast<std::size_t>(set.feature_count));
  blocks.each_range(set.feature_count, [&](int first, int last) {
    gradient_at_zero(set, view, positive_cost, negative_cost, first, last, g.data());
  });
  double norm = 0;
  for (double value : g) norm += l1_violation_at_zero(value);
  return norm;
}

void require_finite(double f, double v_norm) {
  if (!std::isfinite(f)) throw non_finite_error("the objective's value is not a finite number");
  if (!std::isfinite(v_norm))
    throw non_finite_error("the objective's gradient is not a finite number");
}

class newton_solve {
 public:
  newton_solve(const solve_context& context, const sample_set& set, const column_view& view,
               double positive_cost, double negative_cost, double* w, l1_blocks& blocks)
      : context(context),
        view(view),
        blocks(blocks),
        l(set.count),
        n(set.feature_count),
        w(w),
        positive(static_cast<std::size_t>(l)),
        cost(static_cast<std::size_t>(l)),
        wx(static_cast<std::size_t>(l), 0.0),
        exp_wx(static_cast<std::size_t>(l)),
        curvature(static_cast<std::size_t>(l)),
        xd(static_cast<std::size_t>(l)),
        trial_exp(static_cast<std::size_t>(l)),
        g(static_cast<std::size_t>(n)),
        h(static_cast<std::size_t>(n)),
        d(static_cast<std::size_t>(n)),
        active(static_cast<std::size_t>(n)),
        inner_order(static_cast<std::size_t>(n)) {
    // The scatter reads only the columns of w's non-zeros: a sparse warm
    // start costs little, so it stays outside the blocks.
    for (int j = 0; j < n; ++j) {
      active[j] = j;
      if (w[j] == 0) continue;
      for (std::size_t e = view.begin(j); e < view.end(j); ++e)
        wx[view.samples[e]] += w[j] * view.values[e];
    }
    blocks.each([&](int first, int last) {
      for (int i = first; i < last; ++i) {
        positive[i] = set.labels[i] > 0;
        cost[i] = sample_cost(set, i, positive_cost, negative_cost);
        exp_wx[i] = std::exp(wx[i]);
      }
    });
  }

  solve_summary run(double eps, double v0_norm, int iteration_limit);

 private:
  double objective();
  // g, H and the violations of the active features at w; shrinks those
  // inside the bound by more than shrink_margin. Returns |v|_1 over the
  // features left and sets largest_violation.
  double examine_features(double shrink_margin, double& largest_violation);
  // d and X d for the model at w, to the tolerance; returns the passes.
  int inner_solve(double tolerance);
  // The step along d; returns its size, 0 when the line search failed.
  double line_search();

  const solve_context& context;
  const column_view& view;
  l1_blocks& blocks;
  const int l, n;
  double* w;
  std::vector<char> positive;
  std::vector<double> cost, wx, exp_wx, curvature, xd, trial_exp;
  std::vector<double> g, h, d;
  std::vector<int> active;  // the first active_count are not shrunk
  std::vector<int> inner_order;
  int active_count = 0;
  double largest_violation_old = infinity;
};

double newton_solve::objective() {
  double f = 0;
  for (int j = 0; j < n; ++j) f += std::fabs(w[j]);
  return f + blocks.sum([&](int i) {
    return cost[i] != 0 ? cost[i] * sample_loss(positive[i], wx[i], exp_wx[i]) : 0.0;
  });
}

double newton_solve::examine_features(double shrink_margin, double& largest_violation) {
  std::vector<double>& ratio = trial_exp;  // free until the line search
  blocks.each([&](int first, int last) {
    for (int i = first; i < last; ++i) {
      const double p = probability(wx[i], exp_wx[i]);
      ratio[i] = cost[i] * (p - (positive[i] ? 1 : 0));
      curvature[i] = cost[i] * p * (1 - p);
    }
  });
  blocks.each_range(active_count, [&](int first, int last) {
    for (int s = first; s < last; ++s) {
      const int j = active[s];
      double gj = 0, hj = curvature_floor;
      for (std::size_t e = view.begin(j); e < view.end(j); ++e) {
        const int i = view.samples[e];
        const double x = view.values[e];
        gj += ratio[i] * x;
        hj += curvature[i] * x * x;
      }
      g[j] = gj;
      h[j] = hj;
    }
  });
  double norm = 0;
  largest_violation = 0;
  for (int s = 0; s < active_count;) {
    const int j = active[s];
    const double gj = g[j];
    if (w[j] == 0 && std::fabs(gj) < 1 - shrink_margin) {
      --active_count;
      std::swap(active[s], active[active_count]);
      continue;
    }
    const double v = l1_violation(w[j], gj);
    norm += v;
    largest_violation = std::max(largest_violation, v);
    ++s;
  }
  return norm;
}

// Sequential in every mode: each coordinate's step reads the X d its
// predecessors left. On a generated 10^5 x 10^4 set it is 75 to 80% of a
// solve at -e 0.01 and 1e-3, so the blocks around it gain a solve at most a
// fifth on 15 threads (measured: 0.51 s to 0.37 s at 0.01).
int newton_solve::inner_solve(double tolerance) {
  for (int s = 0; s < active_count; ++s) d[active[s]] = 0;
  std::fill(xd.begin(), xd.end(), 0.0);
  std::copy(active.begin(), active.begin() + active_count, inner_order.begin());
  int inner_active = active_count;
  double largest_old = infinity;
  int passes = 0;
  while (passes < inner_pass_limit) {
    context.throw_if_interrupted();
    context.shuffle_prefix(inner_order.data(), inner_active);
    double norm = 0, largest = 0;
    for (int s = 0; s < inner_active;) {
      const int j = inner_order[s];
      double G = g[j];
      for (std::size_t e = view.begin(j); e < view.end(j); ++e) {
        const int i = view.samples[e];
        G += curvature[i] * view.values[e] * xd[i];
      }
      const double u = w[j] + d[j];
      if (u == 0 && std::fabs(G) < 1 - largest_old / l) {
        --inner_active;
        std::swap(inner_order[s], inner_order[inner_active]);
        continue;
      }
      const double v = l1_violation(u, G);
      norm += v;
      largest = std::max(largest, v);
      const double z = soft_threshold_step(G, h[j], u);
      // A step to zero lands there exactly: d_j + z rounds, and a weight left
      // at 1e-17 has the violation |g_j +- 1| and a step below the threshold,
      // which stalled the solve.
      const bool to_zero = z == -u;
      if (std::fabs(z) > step_threshold || (to_zero && u != 0)) {
        const double change = to_zero ? -w[j] - d[j] : z;
        d[j] = to_zero ? -w[j] : d[j] + z;
        for (std::size_t e = view.begin(j); e < view.end(j); ++e)
          xd[view.samples[e]] += change * view.values[e];
      }
      ++s;
    }
    ++passes;
    if (norm <= tolerance) {
      if (inner_active == active_count) break;
      inner_active = active_count;
      largest_old = infinity;
    } else {
      largest_old = largest;
    }
  }
  return passes;
}

double newton_solve::line_search() {
  // The first-order decrease the Armijo test asks a fraction of.
  double decrease = 0;
  double l1_now = 0;
  for (int s = 0; s < active_count; ++s) {
    const int j = active[s];
    decrease += g[j] * d[j] + std::fabs(w[j] + d[j]) - std::fabs(w[j]);
    l1_now += std::fabs(w[j]);
  }
  // A model minimiser that does not descend: nothing left to gain at this precision.
  if (!(decrease < 0)) return 0;
  double step = 1;
  for (int trial = 0; trial < line_search_limit; ++trial, step /= 2) {
    double change = -l1_now;
    for (int s = 0; s < active_count; ++s) {
      const int j = active[s];
      change += std::fabs(w[j] + step * d[j]);
    }
    change += blocks.sum([&](int i) {
      if (xd[i] == 0) {
        trial_exp[i] = exp_wx[i];
        return 0.0;
      }
      const double m = wx[i] + step * xd[i];
      trial_exp[i] = std::exp(m);
      // Differences per sample: the change is tiny against the loss near the
      // optimum, and the sum of the losses would cancel its digits away.
      if (cost[i] == 0) return 0.0;
      return cost[i] * (sample_loss(positive[i], m, trial_exp[i]) -
                        sample_loss(positive[i], wx[i], exp_wx[i]));
    });
    if (change <= armijo_sigma * step * decrease) {
      for (int s = 0; s < active_count; ++s) {
        const int j = active[s];
        w[j] += step * d[j];
      }
      blocks.each([&](int first, int last) {
        for (int i = first; i < last; ++i) wx[i] += step * xd[i];
      });
      exp_wx.swap(trial_exp);
      return step;
    }
  }
  return 0;
}

solve_summary newton_solve::run(double eps, double v0_norm, int iteration_limit) {
  solve_summary summary;
  summary.tolerance = eps * v0_norm;  // absolute, as the other families report it
  summary.reason = stop_reason::iteration_limit;
  active_count = n;
  double f = objective();
  double v_norm = 0;
  while (true) {
    context.throw_if_interrupted();
    double largest = 0;
    v_norm = examine_features(largest_violation_old / l, largest);
    require_finite(f, v_norm);
    if (v_norm <= eps * v0_norm) {
      if (active_count == n) {
        summary.reason = stop_reason::tolerance_met;
        break;
      }
      // The shrunk features were a guess: the solve ends on a check of all.
      // Checked only here, not earlier as well: the features it brings back
      // carry the solve past eps, and that is the margin of -e 1e-4 (on the
      // names rows at most 0.8e-6 from the optimum over 12 draws; a check as
      // soon as the shrunk problem had come tenfold, which stops right at
      // eps, left up to 1.2e-5).
      active_count = n;
      largest_violation_old = infinity;
      continue;
    }
    if (summary.iterations >= iteration_limit) break;
    largest_violation_old = largest;
    const int passes = inner_solve(inner_tolerance_factor * v_norm);
    summary.inner_steps += passes;
    const double step = line_search();
    context.emit(text_channel::progress, "iter %3d f %.6e |v| %.3e active %d CD %d step %g\n",
                 summary.iterations + 1, f, v_norm, active_count, passes, step);
    if (step == 0) {
      summary.reason = stop_reason::reduction_negligible;
      break;
    }
    ++summary.iterations;
    f = objective();
  }
  summary.objective = objective();
  summary.optimality = v0_norm > 0 ? v_norm / v0_norm : 0;
  for (int j = 0; j < n; ++j)
    if (w[j] != 0) ++summary.nonzero_weights;
  return summary;
}

void report(const solve_context& context, const solve_summary& summary, int n) {
  context.emit(text_channel::progress, "\noptimization finished, #iter = %d\n", summary.iterations);
  if (summary.reason == stop_reason::iteration_limit)
    context.emit(text_channel::progress, "Warning: reaching max number of iterations\n");
  if (summary.reason == stop_reason::reduction_negligible)
    context.emit(text_channel::progress, "Warning: line search fails\n");
  context.emit(text_channel::progress, "Objective value = %lf\n", summary.objective);
  // The same closing line as the L1 SVM's.
  context.emit(text_channel::progress, "#nonzeros/#features = %d/%d\n", summary.nonzero_weights, n);
}

}  // namespace

void l1_logistic_gradient_at_zero(const sample_set& set, const column_view& view,
                                  double positive_cost, double negative_cost, double* g) {
  gradient_at_zero(set, view, positive_cost, negative_cost, 0, set.feature_count, g);
}

double l1_logistic_start_cost(const sample_set& set, const column_view& view, double positive_cost,
                              double negative_cost) {
  std::vector<double> g(static_cast<std::size_t>(set.feature_count));
  l1_logistic_gradient_at_zero(set, view, positive_cost, negative_cost, g.data());
  return l1_first_cost(g);
}

solve_summary solve_l1_logistic(const solve_context& context, const sample_set& set,
                                const column_view& view, double positive_cost, double negative_cost,
                                double eps, double* w, row_block_executor* executor,
                                int iteration_limit) {
  l1_blocks blocks(set.count, executor);
  const double v0_norm = subgradient_norm_at_zero(set, view, positive_cost, negative_cost, blocks);
  solve_summary summary;
  if (!std::isfinite(v0_norm))
    throw non_finite_error("the objective's gradient is not a finite number");
  if (v0_norm == 0) {
    // Every |g_j(0)| <= 1: 0 meets the optimality conditions, and F is convex.
    std::fill(w, w + set.feature_count, 0.0);
    summary.tolerance = 0;
    summary.objective = 0;
    for (int i = 0; i < set.count; ++i)
      summary.objective += sample_cost(set, i, positive_cost, negative_cost) * std::log(2.0);
  } else {
    newton_solve solve(context, set, view, positive_cost, negative_cost, w, blocks);
    summary = solve.run(eps, v0_norm, iteration_limit);
  }
  report(context, summary, set.feature_count);
  return summary;
}

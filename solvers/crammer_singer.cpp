#include "solvers/crammer_singer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "solvers/dual_progress.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "solvers/solver_kinds.h"
#include "solvers/sparse_rows.h"

namespace {

// A sample whose violation is at most this is left alone; a change of a
// variable smaller than this is not carried into the weights.
const double negligible = 1e-12;

// G^m = w_m.x + 1 for the other classes, w_y.x for the own class, over the
// first active_count positions of the sample's class order only.
void sample_gradient(const feature_entry* row, const int* class_order, int active_count, int t,
                     const double* w, int k, double* grad) {
  for (int p = 0; p < active_count; ++p) grad[p] = 1;
  if (t < active_count) grad[t] = 0;
  for (; row->index != -1; ++row) {
    const double* w_row = w + static_cast<std::size_t>(row->index - 1) * k;
    const double v = row->value;
    for (int p = 0; p < active_count; ++p) grad[p] += v * w_row[class_order[p]];
  }
}

// w_m += changed_by[c] x for each of the `changed` classes m = changed_class[c].
void add_class_changes(const feature_entry* row, const int* changed_class, const double* changed_by,
                       int changed, double* w, int k) {
  for (; row->index != -1; ++row) {
    double* w_row = w + static_cast<std::size_t>(row->index - 1) * k;
    for (int c = 0; c < changed; ++c) w_row[changed_class[c]] += changed_by[c] * row->value;
  }
}

// C_(y_i) of the sample's class, by the cost rule of records.h: times its
// weight when the set has weights.
double own_cost(const sample_set& samples, const double* class_costs, int i) {
  return weighted_cost(samples, i, class_costs[samples.labels[i]]);
}

}  // namespace

crammer_singer_solver::crammer_singer_solver(const sample_set* samples, int nr_class,
                                             const double* class_costs, double eps,
                                             int iteration_limit, const solve_context& context)
    : class_work(3 * static_cast<std::size_t>(nr_class)),
      subproblem_coef(class_work.data()),
      sample_grad(class_work.data() + nr_class),
      sorted_coef(class_work.data() + 2 * static_cast<std::size_t>(nr_class)),
      class_costs(class_costs),
      feature_count(samples->feature_count),
      count(samples->count),
      nr_class(nr_class),
      iteration_limit(iteration_limit),
      eps(eps),
      samples(samples),
      context(context) {}

int crammer_singer_solver::descending_order(const void* x, const void* y) {
  const double u = *static_cast<const double*>(x);
  const double v = *static_cast<const double*>(y);
  if (u > v) return -1;
  if (u < v) return 1;
  return 0;
}

bool crammer_singer_solver::is_shrinkable(int p, int t, double alpha_value, double g_low,
                                          double own_cost) const {
  // At its bound with a gradient below every free variable's, the variable
  // would only be pushed further into the bound by the sub-problem.
  const double bound = p == t ? own_cost : 0;
  return alpha_value == bound && sample_grad[p] < g_low;
}

int crammer_singer_solver::shrink_classes(int* class_order, const double* alpha_i, int active_count,
                                          int& t, double g_low, double own_cost) {
  auto shrinkable = [&](int p) {
    return is_shrinkable(p, t, alpha_i[class_order[p]], g_low, own_cost);
  };
  for (int p = 0; p < active_count; ++p) {
    if (!shrinkable(p)) continue;
    // Fill position p with the last class that stays active; the shrunk ones
    // pile up behind the active count.
    --active_count;
    while (active_count > p) {
      if (!shrinkable(active_count)) {
        std::swap(class_order[p], class_order[active_count]);
        std::swap(sample_grad[p], sample_grad[active_count]);
        if (t == active_count) {
          t = p;
        } else if (t == p) {
          t = active_count;
        }
        break;
      }
      --active_count;
    }
  }
  return active_count;
}

// With A = row_norm and B = subproblem_coef, the KKT conditions give
// beta_p = min(bound_p, (lambda - B_p) / A) for one multiplier lambda. Writing
// the own variable as beta_t = C_t + min(0, (lambda - D_t) / A) with
// D_t = B_t + A C_t, and D_p = B_p elsewhere, the sum constraint becomes,
// whether or not the own class is active (when it is shrunk it sits at C_t and
// the active ones sum to -C_t),
//
//   sum_p min(0, lambda - D_p) = -A C_t.
//
// The left side is increasing in lambda; if exactly the r greatest D exceed
// lambda, lambda = (D_0 + ... + D_(r-1) - A C_t) / r. Walking down the sorted
// D, the next one belongs in the sum while it still exceeds the current lambda.
void crammer_singer_solver::solve_class_subproblem(double row_norm, int t, double C_t,
                                                   int active_count, double* new_values) {
  double* sorted = sorted_coef;  // D above, greatest first
  std::copy(subproblem_coef, subproblem_coef + active_count, sorted);
  if (t < active_count) sorted[t] += row_norm * C_t;
  std::qsort(sorted, active_count, sizeof(double), descending_order);

  double beta = sorted[0] - row_norm * C_t;
  int r = 1;
  while (r < active_count && beta < r * sorted[r]) {
    beta += sorted[r];
    ++r;
  }
  beta /= r;

  for (int p = 0; p < active_count; ++p) {
    const double x = (beta - subproblem_coef[p]) / row_norm;
    const double bound = p == t ? C_t : 0.0;
    new_values[p] = x > bound ? bound : x;
  }
}

// Everything one solve keeps between its sample steps, allocated before the
// first pass.
struct crammer_singer_solver::solve_state {
  solve_state(int l, int k)
      : alpha(static_cast<std::size_t>(l) * k, 0.0),
        class_order(static_cast<std::size_t>(l) * k),
        own_position(l),
        active_classes(l, k),
        squared_norm(l),
        order(l),
        new_values(k),
        changed_class(k),
        changed_by(k) {}

  std::vector<double> alpha;         // alpha_i^m at i * k + m
  std::vector<int> class_order;      // row i: active classes of sample i first
  std::vector<int> own_position;     // where y_i sits in its class order
  std::vector<int> active_classes;   // per sample
  std::vector<double> squared_norm;  // A_i = |x_i|^2
  std::vector<int> order;            // active samples first
  std::vector<double> new_values;    // the sub-problem's solution, by position
  std::vector<int> changed_class;    // the classes whose alpha moved, and by how much
  std::vector<double> changed_by;
  int active = 0;  // samples still in the passes
  int passes = 0;
  double shrink_tolerance = 0;
  bool full_pass = true;  // the pass under way began with everything active
};

bool crammer_singer_solver::sample_step(solve_state& state, int i, double* w,
                                        double& largest_violation) {
  const int k = nr_class;
  const double row_norm = state.squared_norm[i];
  if (row_norm <= 0) return true;  // an empty row has nothing to move: its alphas stay 0
  const feature_entry* row = samples->rows[i];
  const int y = samples->labels[i];
  const double C_y = own_cost(*samples, class_costs, i);
  int* classes = &state.class_order[static_cast<std::size_t>(i) * k];
  double* alpha_i = &state.alpha[static_cast<std::size_t>(i) * k];
  int& t = state.own_position[i];
  int active_count = state.active_classes[i];

  sample_gradient(row, classes, active_count, t, w, k, sample_grad);

  // g_low: the smallest gradient among the variables that can still decrease
  // (below their bound); g_high: the largest gradient of all.
  double g_low = std::numeric_limits<double>::infinity();
  double g_high = -std::numeric_limits<double>::infinity();
  for (int p = 0; p < active_count; ++p) {
    if (alpha_i[classes[p]] < 0 && sample_grad[p] < g_low) g_low = sample_grad[p];
    if (sample_grad[p] > g_high) g_high = sample_grad[p];
  }
  if (t < active_count && alpha_i[y] < C_y && sample_grad[t] < g_low) g_low = sample_grad[t];

  active_count = shrink_classes(classes, alpha_i, active_count, t, g_low, C_y);
  state.active_classes[i] = active_count;
  if (active_count <= 1) return false;  // one free class left: the sum constraint pins it

  const double violation = g_high - g_low;
  if (violation <= negligible) return true;
  largest_violation = std::max(largest_violation, violation);

  // Exact minimisation over the sample's active variables: the change of D
  // along them is 1/2 A |beta - alpha|^2 + G.(beta - alpha).
  for (int p = 0; p < active_count; ++p)
    subproblem_coef[p] = sample_grad[p] - row_norm * alpha_i[classes[p]];
  solve_class_subproblem(row_norm, t, C_y, active_count, state.new_values.data());

  int changed = 0;
  for (int p = 0; p < active_count; ++p) {
    const int m = classes[p];
    const double d = state.new_values[p] - alpha_i[m];
    alpha_i[m] = state.new_values[p];
    if (std::abs(d) >= negligible) {
      state.changed_class[changed] = m;
      state.changed_by[changed] = d;
      ++changed;
    }
  }
  add_class_changes(row, state.changed_class.data(), state.changed_by.data(), changed, w, k);
  return true;
}

bool crammer_singer_solver::continue_after_pass(solve_state& state, double largest_violation) {
  if (!(largest_violation < state.shrink_tolerance)) {
    state.full_pass = false;
    return true;
  }
  if (largest_violation < eps && state.full_pass) return false;
  // Shrinking may have hidden violators: bring everything back and look again
  // with a tighter tolerance.
  state.active = count;
  std::fill(state.active_classes.begin(), state.active_classes.end(), nr_class);
  mark_dual_reset(context);
  state.shrink_tolerance = std::max(state.shrink_tolerance / 2, eps);
  state.full_pass = true;
  return true;
}

solve_summary crammer_singer_solver::run(solve_state& state, double* w) {
  for (int i = 0; i < count; ++i) {
    state.squared_norm[i] = row_squared_norm(samples->rows[i]);
    // An overflowed |x_i|^2 turns the sub-problem's coefficients into
    // inf * 0 = NaN, and every weight after them.
    if (!std::isfinite(state.squared_norm[i]))
      throw non_finite_error("the objective's curvature is not a finite number");
    state.order[i] = i;
  }
  state.active = count;
  state.shrink_tolerance = std::max(10 * eps, 1.0);

  solve_summary summary;
  summary.tolerance = eps;
  summary.reason = stop_reason::iteration_limit;
  while (state.passes < iteration_limit) {
    context.throw_if_interrupted();  // once a pass
    double largest_violation = -std::numeric_limits<double>::infinity();
    context.shuffle_prefix(state.order.data(), state.active);
    for (int s = 0; s < state.active;) {
      if (sample_step(state, state.order[s], w, largest_violation)) {
        ++s;
        continue;
      }
      // The last active sample takes position s and is visited next.
      --state.active;
      std::swap(state.order[s], state.order[state.active]);
    }
    ++state.passes;
    mark_dual_pass(context, state.passes);
    summary.optimality = largest_violation;
    if (!continue_after_pass(state, largest_violation)) {
      summary.reason = stop_reason::tolerance_met;
      break;
    }
  }
  summarise(state, w, summary);
  report_dual_summary(context, summary, iteration_limit);
  return summary;
}

void crammer_singer_solver::summarise(const solve_state& state, const double* w,
                                      solve_summary& summary) {
  const int k = nr_class;
  // sum_(m != y_i) alpha_i^m = sum_m alpha_i^m - alpha_i^(y_i).
  double objective = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(feature_count) * k; ++j)
    objective += w[j] * w[j];
  const double half_squared_norm = objective / 2;
  objective = half_squared_norm;
  int nonzero = 0;
  for (double a : state.alpha) {
    objective += a;
    if (a != 0) ++nonzero;
  }
  for (int i = 0; i < count; ++i)
    objective -= state.alpha[static_cast<std::size_t>(i) * k + samples->labels[i]];
  // Overflowed weights (or an infinite class cost) used to end here with
  // "Objective value = -nan" and a model of NaN.
  if (!std::isfinite(objective))
    throw non_finite_error("the objective's value is not a finite number");
  summary.iterations = state.passes;
  summary.objective = objective;
  summary.nonzero_duals = nonzero;
  summary.has_duality_gap = true;
  summary.duality_gap = primal_objective(w, half_squared_norm) + objective;
}

double crammer_singer_solver::primal_objective(const double* w, double half_squared_norm) {
  // The scores of every class, in the per-class work array.
  double value = half_squared_norm;
  double* score = sample_grad;
  for (int i = 0; i < count; ++i) {
    std::fill(score, score + nr_class, 0.0);
    for (const feature_entry* row = samples->rows[i]; row->index != -1; ++row) {
      const double* w_row = w + static_cast<std::size_t>(row->index - 1) * nr_class;
      for (int m = 0; m < nr_class; ++m) score[m] += row->value * w_row[m];
    }
    const int y = samples->labels[i];
    double loss = 0;
    for (int m = 0; m < nr_class; ++m)
      if (m != y) loss = std::max(loss, 1 + score[m] - score[y]);
    value += own_cost(*samples, class_costs, i) * loss;
  }
  return value;
}

solve_summary crammer_singer_solver::optimize(double* w, double* alpha_out) {
  solve_state state(count, nr_class);
  for (int i = 0; i < count; ++i)
    for (int m = 0; m < nr_class; ++m)
      state.class_order[static_cast<std::size_t>(i) * nr_class + m] = m;
  for (int i = 0; i < count; ++i) state.own_position[i] = samples->labels[i];
  std::fill(w, w + static_cast<std::size_t>(feature_count) * nr_class, 0.0);
  const solve_summary summary = run(state, w);
  if (alpha_out != nullptr) std::copy(state.alpha.begin(), state.alpha.end(), alpha_out);
  return summary;
}

solve_summary crammer_singer_solver::optimize_from(double* w, double* alpha) {
  const int k = nr_class;
  solve_state state(count, k);
  std::fill(w, w + static_cast<std::size_t>(feature_count) * k, 0.0);
  for (int i = 0; i < count; ++i) {
    double* alpha_i = &state.alpha[static_cast<std::size_t>(i) * k];
    std::copy(alpha + static_cast<std::size_t>(i) * k, alpha + static_cast<std::size_t>(i + 1) * k,
              alpha_i);
    const int y = samples->labels[i];
    // Scaling the whole sample keeps sum_m alpha_i^m = 0 and the signs, and
    // brings the own variable to its new bound.
    const double C_y = own_cost(*samples, class_costs, i);
    if (alpha_i[y] > C_y) {
      const double factor = C_y / alpha_i[y];
      for (int m = 0; m < k; ++m) alpha_i[m] *= factor;
    }
    for (int m = 0; m < k; ++m) state.class_order[static_cast<std::size_t>(i) * k + m] = m;
    state.own_position[i] = y;
    int changed = 0;
    for (int m = 0; m < k; ++m) {
      if (alpha_i[m] == 0) continue;
      state.changed_class[changed] = m;
      state.changed_by[changed] = alpha_i[m];
      ++changed;
    }
    add_class_changes(samples->rows[i], state.changed_class.data(), state.changed_by.data(),
                      changed, w, k);
  }
  const solve_summary summary = run(state, w);
  std::copy(state.alpha.begin(), state.alpha.end(), alpha);
  return summary;
}

solve_summary solve_crammer_singer_problem(const solver_kind_info& /*kind*/,
                                           const solve_problem& problem, family_start* start,
                                           double* w) {
  crammer_singer_solver solver(problem.samples, problem.nr_class, problem.costs, problem.tolerance,
                               crammer_singer_pass_limit, *problem.context);
  auto* series = static_cast<crammer_singer_start*>(start);
  if (series == nullptr) return solver.optimize(w);
  std::vector<double>& alpha = series->alpha;
  solve_summary summary;
  if (alpha.empty()) {
    alpha.resize(static_cast<std::size_t>(problem.samples->count) *
                 static_cast<std::size_t>(problem.nr_class));
    summary = solver.optimize(w, alpha.data());
  } else {
    const double ratio = series->C > 0 ? problem.C / series->C : 1;
    for (double& value : alpha) value *= ratio;
    summary = solver.optimize_from(w, alpha.data());
  }
  series->C = problem.C;
  return summary;
}

std::unique_ptr<family_start> new_crammer_singer_start() {
  return std::unique_ptr<family_start>(new crammer_singer_start);
}

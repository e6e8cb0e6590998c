#include "solvers/crammer_singer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "solvers/progress.h"
#include "solvers/sparse_rows.h"

namespace {

// A sample whose violation is at most this is left alone; a change of a
// variable smaller than this is not carried into the weights.
const double negligible = 1e-12;
const int passes_per_mark = 10;

// G^m = w_m.x + 1 for the other classes, w_y.x for the own class, over the
// first a positions of the sample's class order only.
void sample_gradient(const feature_entry* row, const int* class_order, int a, int t,
                     const double* w, int k, double* grad) {
  for (int p = 0; p < a; ++p) grad[p] = 1;
  if (t < a) grad[t] = 0;
  for (; row->index != -1; ++row) {
    const double* w_row = w + static_cast<std::size_t>(row->index - 1) * k;
    const double v = row->value;
    for (int p = 0; p < a; ++p) grad[p] += v * w_row[class_order[p]];
  }
}

}  // namespace

crammer_singer_solver::crammer_singer_solver(const sample_set* samples, int nr_class,
                                             const double* class_costs, double eps,
                                             int iteration_limit)
    : subproblem_coef(nullptr),
      class_costs(class_costs),
      sample_grad(nullptr),
      feature_count(samples->feature_count),
      count(samples->count),
      nr_class(nr_class),
      iteration_limit(iteration_limit),
      eps(eps),
      samples(samples),
      sorted_coef(nullptr) {
  // The destructor does not run for a half-built object: a failed new[]
  // releases the arrays made before it.
  try {
    subproblem_coef = new double[nr_class];
    sample_grad = new double[nr_class];
    sorted_coef = new double[nr_class];
  } catch (...) {
    delete[] subproblem_coef;
    delete[] sample_grad;
    throw;
  }
}

crammer_singer_solver::~crammer_singer_solver() {
  delete[] subproblem_coef;
  delete[] sample_grad;
  delete[] sorted_coef;
}

int crammer_singer_solver::descending_order(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  if (x > y) return -1;
  if (x < y) return 1;
  return 0;
}

bool crammer_singer_solver::is_shrinkable(int p, int t, double alpha_value, double g_low,
                                          int own_class) const {
  // At its bound with a gradient below every free variable's, the variable
  // would only be pushed further into the bound by the sub-problem.
  const double bound = p == t ? class_costs[own_class] : 0;
  return alpha_value == bound && sample_grad[p] < g_low;
}

int crammer_singer_solver::shrink_classes(int* class_order, const double* alpha_i, int a, int& t,
                                          double g_low, int own_class) {
  auto shrinkable = [&](int p) {
    return is_shrinkable(p, t, alpha_i[class_order[p]], g_low, own_class);
  };
  for (int p = 0; p < a; ++p) {
    if (!shrinkable(p)) continue;
    // Fill position p with the last class that stays active; the shrunk ones
    // pile up behind the active count.
    --a;
    while (a > p) {
      if (!shrinkable(a)) {
        std::swap(class_order[p], class_order[a]);
        std::swap(sample_grad[p], sample_grad[a]);
        if (t == a) {
          t = p;
        } else if (t == p) {
          t = a;
        }
        break;
      }
      --a;
    }
  }
  return a;
}

// With B = subproblem_coef, the KKT conditions give beta_p = min(bound_p,
// (lambda - B_p) / A) for one multiplier lambda. Writing the own variable as
// beta_t = C_t + min(0, (lambda - D_t) / A) with D_t = B_t + A C_t, and
// D_p = B_p elsewhere, the sum constraint becomes, whether or not the own class
// is active (when it is shrunk it sits at C_t and the active ones sum to -C_t),
//
//   sum_p min(0, lambda - D_p) = -A C_t.
//
// The left side is increasing in lambda; if exactly the r greatest D exceed
// lambda, lambda = (D_0 + ... + D_(r-1) - A C_t) / r. Walking down the sorted
// D, the next one belongs in the sum while it still exceeds the current lambda.
void crammer_singer_solver::solve_class_subproblem(double A, int t, double C_t, int a,
                                                   double* new_values) {
  double* D = sorted_coef;
  std::copy(subproblem_coef, subproblem_coef + a, D);
  if (t < a) D[t] += A * C_t;
  std::qsort(D, a, sizeof(double), descending_order);

  double beta = D[0] - A * C_t;
  int r = 1;
  while (r < a && beta < r * D[r]) {
    beta += D[r];
    ++r;
  }
  beta /= r;

  for (int p = 0; p < a; ++p) {
    const double x = (beta - subproblem_coef[p]) / A;
    const double bound = p == t ? C_t : 0.0;
    new_values[p] = x > bound ? bound : x;
  }
}

void crammer_singer_solver::optimize(double* w, double* alpha_out) {
  const int l = count;
  const int k = nr_class;
  const std::size_t variables = static_cast<std::size_t>(l) * k;

  std::vector<double> alpha(variables, 0.0);
  std::vector<int> class_order(variables);  // row i: active classes of sample i first
  std::vector<int> own_position(l);         // where y_i sits in its class order
  std::vector<int> active_classes(l, k);
  std::vector<double> squared_norm(l);  // A_i = |x_i|^2
  std::vector<int> order(l);            // active samples first
  std::vector<double> new_values(k);
  std::vector<int> changed_class(k);
  std::vector<double> changed_by(k);

  std::fill(w, w + static_cast<std::size_t>(feature_count) * k, 0.0);
  for (int i = 0; i < l; ++i) {
    for (int m = 0; m < k; ++m) class_order[static_cast<std::size_t>(i) * k + m] = m;
    squared_norm[i] = row_squared_norm(samples->rows[i]);
    own_position[i] = samples->labels[i];
    order[i] = i;
  }

  int active = l;
  int iter = 0;
  double shrink_tolerance = std::max(10 * eps, 1.0);
  bool full_pass = true;  // the pass under way began with everything active

  while (iter < iteration_limit) {
    double largest_violation = -std::numeric_limits<double>::infinity();
    shuffle_prefix(order.data(), active);

    for (int s = 0; s < active;) {
      const int i = order[s];
      const double A = squared_norm[i];
      if (A <= 0) {  // an empty row has nothing to move: its alphas stay 0
        ++s;
        continue;
      }
      const feature_entry* row = samples->rows[i];
      const int y = samples->labels[i];
      const double C_y = class_costs[y];
      int* classes = &class_order[static_cast<std::size_t>(i) * k];
      double* alpha_i = &alpha[static_cast<std::size_t>(i) * k];
      int& t = own_position[i];
      int a = active_classes[i];

      sample_gradient(row, classes, a, t, w, k, sample_grad);

      // g_low: the smallest gradient among the variables that can still
      // decrease (below their bound); g_high: the largest gradient of all.
      double g_low = std::numeric_limits<double>::infinity();
      double g_high = -std::numeric_limits<double>::infinity();
      for (int p = 0; p < a; ++p) {
        if (alpha_i[classes[p]] < 0 && sample_grad[p] < g_low) g_low = sample_grad[p];
        if (sample_grad[p] > g_high) g_high = sample_grad[p];
      }
      if (t < a && alpha_i[y] < C_y && sample_grad[t] < g_low) g_low = sample_grad[t];

      a = shrink_classes(classes, alpha_i, a, t, g_low, y);
      active_classes[i] = a;
      if (a <= 1) {  // one free class left: the sum constraint pins it
        --active;
        std::swap(order[s], order[active]);
        continue;  // position s now holds the sample that was last
      }

      const double violation = g_high - g_low;
      if (violation <= negligible) {
        ++s;
        continue;
      }
      largest_violation = std::max(largest_violation, violation);

      // Exact minimisation over the sample's active variables: the change of
      // D along them is 1/2 A |beta - alpha|^2 + G.(beta - alpha).
      for (int p = 0; p < a; ++p) subproblem_coef[p] = sample_grad[p] - A * alpha_i[classes[p]];
      solve_class_subproblem(A, t, C_y, a, new_values.data());

      int changed = 0;
      for (int p = 0; p < a; ++p) {
        const int m = classes[p];
        const double d = new_values[p] - alpha_i[m];
        alpha_i[m] = new_values[p];
        if (std::abs(d) >= negligible) {
          changed_class[changed] = m;
          changed_by[changed] = d;
          ++changed;
        }
      }
      for (; row->index != -1; ++row) {
        double* w_row = w + static_cast<std::size_t>(row->index - 1) * k;
        for (int c = 0; c < changed; ++c) w_row[changed_class[c]] += changed_by[c] * row->value;
      }
      ++s;
    }

    ++iter;
    if (iter % passes_per_mark == 0) {
      emit_info(".");
      flush_progress();
    }
    if (largest_violation < shrink_tolerance) {
      if (largest_violation < eps && full_pass) break;
      // Shrinking may have hidden violators: bring everything back and look
      // again with a tighter tolerance.
      active = l;
      std::fill(active_classes.begin(), active_classes.end(), k);
      emit_info("*");
      flush_progress();
      shrink_tolerance = std::max(shrink_tolerance / 2, eps);
      full_pass = true;
    } else {
      full_pass = false;
    }
  }

  emit_info("\noptimization finished, #iter = %d\n", iter);
  if (iter >= iteration_limit) emit_info("Warning: reaching max number of iterations\n");

  // sum_(m != y_i) alpha_i^m = sum_m alpha_i^m - alpha_i^(y_i).
  double objective = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(feature_count) * k; ++j)
    objective += w[j] * w[j];
  objective /= 2;
  int nonzero = 0;
  for (std::size_t j = 0; j < variables; ++j) {
    objective += alpha[j];
    if (alpha[j] != 0) ++nonzero;
  }
  for (int i = 0; i < l; ++i)
    objective -= alpha[static_cast<std::size_t>(i) * k + samples->labels[i]];
  emit_info("Objective value = %lf\n", objective);
  emit_info("nSV = %d\n", nonzero);

  if (alpha_out != nullptr) std::copy(alpha.begin(), alpha.end(), alpha_out);
}

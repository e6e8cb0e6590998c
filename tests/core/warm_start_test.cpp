// The warm starts of every solver family pay for themselves: a series of
// trainings over a grid of rising costs, each from the last (the cost
// search's use), takes fewer passes or conjugate-gradient steps than the same
// costs solved cold, and every warm solution meets the tolerance a cold one
// meets, checked here from the weights and dual variables themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/owned.h"
#include "core/training.h"
#include "solvers/crammer_singer.h"
#include "solvers/function.h"
#include "solvers/progress.h"
#include "solvers/svm_dual.h"
#include "solvers/trust_region_newton.h"
#include "support/contexts.h"
#include "support/regression_data.h"
#include "support/sample_data.h"

namespace {

// The samples in grouped order (class 0, the first label, then the others),
// so that the driver's working set is the set itself and the dual variables
// the starts keep line up with its rows.
owned_samples grouped(const owned_samples& data, int classes) {
  std::vector<std::vector<double>> rows;
  std::vector<int> labels;
  // Two classes: +1 first. More: class numbers 0 .. classes-1 by sample number.
  auto label_of = [&](int i) { return classes == 2 ? data.labels[i] : i % classes; };
  const std::vector<int> order = classes == 2 ? std::vector<int>{1, -1} : std::vector<int>{0, 1, 2};
  for (int label : order)
    for (int i = 0; i < data.set.count; ++i)
      if (label_of(i) == label) {
        rows.push_back(dense_row(data.set, i));
        labels.push_back(label);
      }
  return owned_samples::from_dense(rows, labels, 1);
}

// The largest spread of projected gradients of the two-class dual at alpha
// (svm_dual.cpp's optimality measure), from w and alpha alone.
double dual_spread(const sample_set& set, const double* w, const std::vector<double>& alpha,
                   double C, dual_loss loss) {
  double high = -std::numeric_limits<double>::infinity(), low = -high;
  for (int i = 0; i < set.count; ++i) {
    const double sign = set.labels[i] > 0 ? 1 : -1;
    const double diagonal = loss == dual_loss::hinge ? 0 : 0.5 / C;
    const double upper = loss == dual_loss::hinge ? C : std::numeric_limits<double>::infinity();
    const double g = sign * row_dot(set, i, w) - 1 + diagonal * alpha[i];
    double pg = g;
    if (alpha[i] <= 0) pg = std::min(g, 0.0);
    if (alpha[i] >= upper) pg = std::max(g, 0.0);
    high = std::max(high, pg);
    low = std::min(low, pg);
  }
  return high - low;
}

// The largest violation of Crammer-Singer's optimality conditions over the
// samples (crammer_singer.h): the greatest gradient against the smallest of a
// variable still below its bound.
double crammer_singer_violation(const sample_set& set, int k, const double* w,
                                const std::vector<double>& alpha, double C) {
  double worst = 0;
  for (int i = 0; i < set.count; ++i) {
    const int y = set.labels[i];
    double high = -std::numeric_limits<double>::infinity(), low = -high;
    for (int m = 0; m < k; ++m) {
      double g = m == y ? 0 : 1;
      for (int j = 0; j < set.feature_count; ++j) g += dense_row(set, i)[j] * w[j * k + m];
      high = std::max(high, g);
      if (alpha[i * k + m] < (m == y ? C : 0)) low = std::min(low, g);
    }
    worst = std::max(worst, high - low);
  }
  return worst;
}

// |grad f(w)| of the row's primal objective on the two-class set or the
// regression set (zone p).
double gradient_norm(const solver_kind_info& kind, const sample_set& set, double C, double p,
                     const double* w) {
  std::unique_ptr<function> objective = kind.objective(&set, C, C, nullptr, p);
  std::vector<double> g(set.feature_count);
  objective->evaluate(w);
  objective->gradient(w, g.data());
  double squares = 0;
  for (double value : g) squares += value * value;
  return std::sqrt(squares);
}

// The 1-norm of the minimum-norm subgradient of ||w||_1 + C sum loss(y_i w.x_i)
// for the L1 rows (logistic or squared hinge), from w alone.
double l1_subgradient_norm(const solver_kind_info& kind, const sample_set& set, double C,
                           const double* w) {
  std::vector<double> g(set.feature_count);
  for (int i = 0; i < set.count; ++i) {
    const double y = set.labels[i] > 0 ? 1 : -1, margin = y * row_dot(set, i, w);
    const double slope =
        kind.type == L1_LR ? -1 / (1 + std::exp(margin)) : -2 * std::max(0.0, 1 - margin);
    const std::vector<double> x = dense_row(set, i);
    for (int j = 0; j < set.feature_count; ++j) g[j] += C * slope * y * x[j];
  }
  double norm = 0;
  for (int j = 0; j < set.feature_count; ++j) {
    if (w[j] != 0) {
      norm += std::fabs(g[j] + (w[j] > 0 ? 1 : -1));
    } else {
      norm += std::max(0.0, std::fabs(g[j]) - 1);
    }
  }
  return norm;
}

// How much work a solve took: conjugate-gradient steps (each a pass over the
// data) for the trust region, passes for the duals.
int work_of(const solver_kind_info& kind, const solve_summary& summary) {
  if (kind.family == solver_family::l1_coordinate_descent)
    return summary.iterations + summary.inner_steps;
  return kind.family == solver_family::trust_region ? summary.inner_steps : summary.iterations;
}

// The share of the cold work a warm series may take. Measured on this grid:
// trust region 0.34 to 0.56 (1 without a start), squared hinge 0.11, hinge
// 0.31, Crammer-Singer 0.13; the duals with the cost ratio turned upside
// down took 0.96, 0.89 and 0.45, so a bound of 0.4 tells a start scaled the
// right way from one scaled the wrong way. The L1 types, started from the
// last weights as the trust region is: 0.55 (logistic) and 0.48 (squared
// hinge) of the cold passes. -s 9 took 0.20. The regression duals have no
// share measured here: the primal types' bound.
double largest_warm_share(const solver_kind_info& kind) {
  const bool primal = kind.family == solver_family::trust_region ||
                      kind.family == solver_family::l1_coordinate_descent ||
                      kind.family == solver_family::svr_dual_coordinate_descent;
  return primal ? 0.7 : 0.4;
}

TEST(WarmStarts, EveryFamilyTakesFewerStepsOverAGridAndMeetsTheSameTolerance) {
  const owned_samples raw = owned_samples::random(240, 30, 6, 71, 0.3);
  const owned_samples two = grouped(raw, 2), three = grouped(raw, 3);
  // Real targets of the same rows (the driver keeps their order).
  const regression_samples real = random_regression(240, 30, 6, 71, 1.0);
  const double eps = 1e-3, p = 0.1;
  for (int row = 0; row < solver_kind_count; ++row) {
    const solver_kind_info& kind = solver_kinds[row];
    SCOPED_TRACE(kind.name);
    const bool multi = kind.shape == problem_shape::all_classes;
    const bool regression = kind.shape == problem_shape::regression;
    const sample_set& set = regression ? real.set : multi ? three.set : two.set;
    const int k = multi ? 3 : 1;
    solver_params params{kind.type, eps, 1, 0, nullptr, nullptr};
    params.p = p;
    const solve_context quiet = context_with_sink(quiet_sink());
    warm_starts starts;
    int warm_work = 0, cold_work = 0;
    for (double C = 1; C <= 256; C *= 2) {
      SCOPED_TRACE("C " + std::to_string(C));
      params.C = C;
      std::vector<solve_summary> warm, cold;
      std::srand(3);
      classifier_ptr model(
          train_classifier({&set, &params, execution{}, &starts, 0, &warm, &quiet}));
      std::srand(3);
      classifier_ptr(train_classifier({&set, &params, execution{}, nullptr, 0, &cold, &quiet}));
      ASSERT_EQ(warm.size(), 1u);
      ASSERT_EQ(cold.size(), 1u);
      warm_work += work_of(kind, warm[0]);
      cold_work += work_of(kind, cold[0]);

      // The same stop as cold, and the measure it stopped on recomputed from
      // the solution (twice the tolerance for the duals: their last pass
      // measured each gradient before the steps after it).
      EXPECT_EQ(warm[0].reason, stop_reason::tolerance_met);
      EXPECT_EQ(warm[0].tolerance, cold[0].tolerance);
      if (kind.family == solver_family::trust_region) {
        EXPECT_LE(gradient_norm(kind, set, C, p, model->w), cold[0].tolerance * (1 + 1e-9));
      } else if (kind.family == solver_family::svr_dual_coordinate_descent) {
        // Its stop is on the dual: the warm dual value is no worse than the
        // cold one. (Not near it: from C = 64 on these 240 x 30 rows, of rank
        // 31, the cold L1-loss solves end at the pass limit, 3% above.)
        EXPECT_LE(warm[0].objective, cold[0].objective + 1e-3 * std::fabs(cold[0].objective));
      } else if (kind.family == solver_family::dual_coordinate_descent) {
        const std::vector<double>& alpha = static_cast<dual_start&>(*starts.problems[0]).alpha;
        ASSERT_EQ(alpha.size(), static_cast<std::size_t>(set.count));
        EXPECT_LE(dual_spread(set, model->w, alpha, C, kind.loss), 2 * eps);
      } else if (kind.family == solver_family::l1_coordinate_descent) {
        EXPECT_LE(l1_subgradient_norm(kind, set, C, model->w), cold[0].tolerance * (1 + 1e-9));
      } else {
        const std::vector<double>& alpha =
            static_cast<crammer_singer_start&>(*starts.problems[0]).alpha;
        ASSERT_EQ(alpha.size(), static_cast<std::size_t>(set.count * k));
        EXPECT_LE(crammer_singer_violation(set, k, model->w, alpha, C), 2 * eps);
      }
      if (warm[0].has_duality_gap) {
        EXPECT_GE(warm[0].duality_gap, -1e-9 * (1 + std::fabs(warm[0].objective)));
        EXPECT_LE(warm[0].duality_gap, 1e-2 * std::fabs(warm[0].objective));
      }
    }
    EXPECT_LE(warm_work, largest_warm_share(kind) * cold_work)
        << warm_work << " against cold " << cold_work;
  }
}

}  // namespace

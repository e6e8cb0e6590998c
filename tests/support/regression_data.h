// Regression sets for tests: rows with real targets, owning their storage.
#pragma once

#include <cstdint>
#include <vector>

#include "solvers/records.h"
#include "support/sample_data.h"

struct regression_samples {
  owned_samples data;  // the rows and weights; its labels are not used
  std::vector<double> targets;
  sample_set set{};  // data's set with the targets, no labels, task regression

  regression_samples(owned_samples rows, std::vector<double> targets);
  regression_samples(const regression_samples& other);
  regression_samples& operator=(const regression_samples& other);
  // Re-points set at the storage (after changing the weights or targets).
  void link();
};

// l rows over n features as owned_samples::random makes them (bias column
// when bias >= 0), targets a random hyperplane's scores plus noise of the
// given spread, a few of them (every 17th) far off. Deterministic for a seed.
regression_samples random_regression(int l, int n, int nonzeros_per_row, std::uint32_t seed,
                                     double bias = -1, double noise = 0.3);

// f(w) = 1/2 |w|^2 + sum_i C_i max(0, |y_i - w.x_i| - p)^2, C_i = weighted_cost(set, i, C):
// the primal the regression types minimise, evaluated directly.
double svr_primal_value(const sample_set& set, double C, double p, const double* w);

/*
 * Builds regression sets on top of owned_samples and evaluates their primal objective directly.
 * The rows come from data, the targets from a vector beside it, and set is a view of both. Because
 * that view holds raw pointers, each constructor and the assignment end in link().
 */
#include "support/regression_data.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

regression_samples::regression_samples(owned_samples rows, std::vector<double> values)
    : data(std::move(rows)), targets(std::move(values)) {
  link();
}

regression_samples::regression_samples(const regression_samples& other)
    : data(other.data), targets(other.targets) {
  link();
}

regression_samples& regression_samples::operator=(const regression_samples& other) {
  data = other.data;
  targets = other.targets;
  link();
  return *this;
}

void regression_samples::link() {
  // data must be linked first: set copies its row and weight pointers, and only then are labels
  // dropped and targets put in.
  data.link();
  set = data.set;
  set.labels = nullptr;
  set.targets = targets.data();
  set.task = task_kind::regression;
}

regression_samples random_regression(int l, int n, int nonzeros_per_row, std::uint32_t seed,
                                     double bias, double noise) {
  owned_samples rows = owned_samples::random(l, n, nonzeros_per_row, seed);
  if (bias >= 0) {
    std::vector<std::vector<double>> dense;
    for (int i = 0; i < l; ++i) {
      dense.push_back(dense_row(rows.set, i));
      dense.back().resize(n);  // every row n columns, so the bias is column n + 1
    }
    // from_dense raises feature_count to n + 1, so the hyperplane drawn below also gets a weight
    // for the bias column.
    rows = owned_samples::from_dense(dense, rows.labels, bias);
  }
  std::mt19937 generator(seed + 1);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> hyperplane(rows.set.feature_count);
  for (double& h : hyperplane) h = 2 * unit(generator);
  std::vector<double> targets(l);
  for (int i = 0; i < l; ++i) {
    targets[i] = row_dot(rows.set, i, hyperplane.data()) + 0.5 + noise * unit(generator);
    // Rows 5, 22, 39 and so on move by up to 10 either way; with l <= 5 there are none.
    if (i % 17 == 5) targets[i] += 10 * unit(generator);
  }
  return regression_samples(rows, targets);
}

double svr_primal_value(const sample_set& set, double C, double p, const double* w) {
  double value = 0;
  for (int j = 0; j < set.feature_count; ++j) value += 0.5 * w[j] * w[j];
  for (int i = 0; i < set.count; ++i) {
    // Target 3, score 1 and p = 0.5 give an excess of 1.5 and a cost of 2.25 C_i; a residual
    // within p costs nothing.
    const double excess = std::max(0.0, std::fabs(set.targets[i] - row_dot(set, i, w)) - p);
    value += weighted_cost(set, i, C) * excess * excess;
  }
  return value;
}

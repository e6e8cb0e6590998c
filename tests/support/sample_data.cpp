/*
 * Builds sample sets whose rows are sparse, with 1-based indices and a closing entry of index -1.
 * The builders fill labels and row_storage, set the counts and bias, and call link() last, since
 * set only points into those vectors. The readers at the end walk a row up to its -1 entry, so
 * they work on any set with that layout.
 */
#include "support/sample_data.h"

#include <algorithm>
#include <random>

owned_samples owned_samples::from_dense(const std::vector<std::vector<double>>& dense,
                                        const std::vector<int>& labels, double bias) {
  owned_samples out;
  out.labels = labels;
  int columns = 0;
  for (const auto& row : dense) columns = std::max(columns, static_cast<int>(row.size()));
  for (const auto& row : dense) {
    std::vector<feature_entry> entries;
    for (std::size_t j = 0; j < row.size(); ++j)
      if (row[j] != 0) entries.push_back({static_cast<int>(j) + 1, row[j]});
    // The index follows the widest row, so shorter rows get their bias in the same column. A bias
    // of 0 still adds an entry.
    if (bias >= 0) entries.push_back({columns + 1, bias});
    entries.push_back({-1, 0});
    out.row_storage.push_back(entries);
  }
  out.set.count = static_cast<int>(dense.size());
  out.set.feature_count = bias >= 0 ? columns + 1 : columns;
  out.set.bias = bias;
  out.link();
  return out;
}

owned_samples owned_samples::random(int l, int n, int nonzeros_per_row, std::uint32_t seed,
                                    double label_noise) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::uniform_int_distribution<int> feature(1, n);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> hyperplane(n);
  for (double& h : hyperplane) h = value(generator);

  owned_samples out;
  for (int i = 0; i < l; ++i) {
    std::vector<int> indices;
    for (int k = 0; k < nonzeros_per_row; ++k) indices.push_back(feature(generator));
    std::sort(indices.begin(), indices.end());
    // Repeated draws collapse, so a row may hold fewer than nonzeros_per_row entries: draws 3, 1,
    // 3 leave features 1 and 3.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::vector<feature_entry> entries;
    double score = 0;
    for (int j : indices) {
      double v = value(generator);
      entries.push_back({j, v});
      score += v * hyperplane[j - 1];
    }
    entries.push_back({-1, 0});
    int label = score > 0 ? 1 : -1;
    // The draw is made for every row whatever the rate, so changing label_noise keeps the same
    // features and values for a seed.
    if (unit(generator) < label_noise) label = -label;
    out.labels.push_back(label);
    out.row_storage.push_back(entries);
  }
  out.set.count = l;
  out.set.feature_count = n;
  out.set.bias = -1;
  out.link();
  return out;
}

// Call this again after anything that may reallocate labels, weights or a row; empty weights
// become a null pointer.
void owned_samples::link() {
  row_pointers.clear();
  for (auto& row : row_storage) row_pointers.push_back(row.data());
  set.labels = labels.data();
  set.rows = row_pointers.data();
  set.weights = weights.empty() ? nullptr : weights.data();
}

// The copied set still points at the other object's storage until link() runs. Declaring the copy
// operations also suppresses the implicit moves, so a move copies and relinks as well.
owned_samples::owned_samples(const owned_samples& other)
    : labels(other.labels), row_storage(other.row_storage), weights(other.weights), set(other.set) {
  link();
}

owned_samples& owned_samples::operator=(const owned_samples& other) {
  labels = other.labels;
  row_storage = other.row_storage;
  weights = other.weights;
  set = other.set;
  link();
  return *this;
}

owned_samples repeated(const sample_set& set, const std::vector<int>& copies) {
  owned_samples out;
  for (int i = 0; i < set.count; ++i) {
    const feature_entry* end = set.rows[i];
    while (end->index != -1) ++end;
    for (int k = 0; k < copies[i]; ++k) {
      out.labels.push_back(set.labels[i]);
      // The range runs to end + 1 to take the -1 entry along. Copies {2, 0, 1} give rows 0, 0, 2;
      // copies needs a value for each sample.
      out.row_storage.emplace_back(static_cast<const feature_entry*>(set.rows[i]), end + 1);
    }
  }
  out.set.count = static_cast<int>(out.labels.size());
  out.set.feature_count = set.feature_count;
  out.set.bias = set.bias;
  out.link();
  return out;
}

owned_samples three_classes(int l, std::uint32_t seed, double shift) {
  const owned_samples points = owned_samples::random(l, 6, 4, seed);
  std::vector<std::vector<double>> dense;
  std::vector<int> labels;
  for (int i = 0; i < l; ++i) {
    labels.push_back(1 + i % 3);
    dense.push_back(dense_row(points.set, i));
    // Label 1 + i % 3 goes with axis i % 3, so row 4 has label 2 and moves along the second
    // feature. The labels random() made are dropped.
    dense.back()[i % 3] += shift;
  }
  return owned_samples::from_dense(dense, labels, 1.0);
}

std::vector<double> dense_row(const sample_set& set, int i) {
  std::vector<double> row(set.feature_count, 0.0);
  // feature_count must cover the row's largest index; a bias entry fills its own column like any
  // feature.
  for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) row[e->index - 1] = e->value;
  return row;
}

double row_dot(const sample_set& set, int i, const double* w) {
  double sum = 0;
  for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) sum += e->value * w[e->index - 1];
  return sum;
}

/*
 * Builds a seeded sparse problem row by row: columns are drawn by popularity, values scaled to
 * unit length, and each row scored against random hyperplanes to get its label. One generator
 * feeds every draw in sequence, so adding or reordering draws changes the data a seed gives. The
 * row pointers and the set's views are filled in last, once the vectors they point into have
 * stopped growing.
 */
#include "generated_problem.h"

#include <algorithm>
#include <cmath>
#include <random>

generated_problem generate_problem(int rows, int features, int nonzeros_per_row, std::uint32_t seed,
                                   bool with_bias, int classes) {
  std::mt19937_64 generator(seed);
  // Zipf-like column popularity: column c is drawn with weight 1 / (c + 10).
  std::vector<double> cumulative(features);
  double total = 0;
  for (int c = 0; c < features; ++c) cumulative[c] = (total += 1.0 / (c + 10.0));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  int planes = classes > 2 ? classes : 1;
  std::vector<double> hyperplanes(static_cast<std::size_t>(planes) * features);
  for (double& h : hyperplanes) h = normal(generator);

  generated_problem out;
  out.labels.reserve(rows);
  // Two extra slots per row hold the bias entry and the terminator.
  out.entries.reserve(static_cast<std::size_t>(rows) * (nonzeros_per_row + 2));
  std::vector<std::size_t> starts;
  std::vector<int> columns;
  std::vector<double> scores(planes);
  for (int i = 0; i < rows; ++i) {
    columns.clear();
    for (int k = 0; k < nonzeros_per_row; ++k) {
      double target = unit(generator) * total;
      // Picks the first column whose running sum reaches the target: the sums start 0.1, 0.191, so
      // a target of 0.15 gives column 1.
      columns.push_back(static_cast<int>(
          std::lower_bound(cumulative.begin(), cumulative.end(), target) - cumulative.begin()));
    }
    std::sort(columns.begin(), columns.end());
    // Repeated draws collapse, so a row may hold fewer than nonzeros_per_row values.
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    double norm = 0;
    std::vector<double> values(columns.size());
    for (double& v : values) {
      v = 0.1 + unit(generator);
      norm += v * v;
    }
    norm = std::sqrt(norm);
    starts.push_back(out.entries.size());
    std::fill(scores.begin(), scores.end(), 0.0);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      double v = values[k] / norm;
      out.entries.push_back({columns[k] + 1, v});
      for (int p = 0; p < planes; ++p)
        scores[p] += v * hyperplanes[static_cast<std::size_t>(p) * features + columns[k]];
    }
    out.nonzeros += static_cast<long long>(columns.size());
    // Added after scaling and scoring, so the bias affects neither the unit length nor the label.
    if (with_bias) out.entries.push_back({features + 1, 1.0});
    out.entries.push_back({-1, 0});
    if (planes == 1) {
      out.labels.push_back(scores[0] + 0.3 * normal(generator) > 0 ? 1 : -1);
    } else {
      out.labels.push_back(
          1 + static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin()));
    }
  }
  for (std::size_t start : starts) out.rows.push_back(&out.entries[start]);
  out.set.count = rows;
  out.set.feature_count = with_bias ? features + 1 : features;
  out.set.labels = out.labels.data();
  out.set.rows = out.rows.data();
  out.set.bias = with_bias ? 1.0 : -1.0;
  // Moving keeps the vectors' buffers, so these pointers stay valid; a copy's would still point
  // into the source.
  return out;
}

// Sample sets for tests: built from dense rows or generated at random, owning
// their storage so a test never has to free anything by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "solvers/records.h"

struct owned_samples {
  std::vector<int> labels;
  std::vector<std::vector<feature_entry>> row_storage;  // each ended by index -1
  std::vector<feature_entry*> row_pointers;
  std::vector<double> weights;  // the set's weights; empty: it has none
  sample_set set{};

  // Rows from dense values; zeros are not stored. With bias >= 0 every row gets
  // a bias entry at index (number of columns + 1), as the importers do.
  static owned_samples from_dense(const std::vector<std::vector<double>>& dense,
                                  const std::vector<int>& labels, double bias = -1);

  // l rows over n features with about nonzeros_per_row entries each (distinct,
  // ascending), values uniform in [-1, 1]; labels are +1/-1 from a random
  // hyperplane with label noise flipped at the given rate. Deterministic for a seed.
  static owned_samples random(int l, int n, int nonzeros_per_row, std::uint32_t seed,
                              double label_noise = 0.05);

  // Re-points set at the storage (after a copy or move).
  void link();

  owned_samples() = default;
  owned_samples(const owned_samples& other);
  owned_samples& operator=(const owned_samples& other);
};

// The unweighted set in which sample i of set appears copies[i] times, in
// place: what a set with integer weights must act as.
owned_samples repeated(const sample_set& set, const std::vector<int>& copies);

// owned_samples::random(l, 6, 4, seed) in three classes, labels 1 .. 3 in
// turn, each point moved by shift along its class's own axis; bias 1.
owned_samples three_classes(int l, std::uint32_t seed, double shift);

// Dense row i of the set (feature_count values).
std::vector<double> dense_row(const sample_set& set, int i);
// w . x_i
double row_dot(const sample_set& set, int i, const double* w);

// The sparse-row kernels every solver is built from, and the source of the
// random draws of the coordinate-descent passes and the cross-validation folds.
//
// ROWS
//   A row is an array of feature_entry with 1-based indices, ended by index
//   -1 (records.h); a dense vector v over the same features is read and
//   written at v[index - 1]. The kernels visit the entries once, in row order,
//   and accumulate left to right, so a sum is the same bit for bit wherever it
//   is taken.
//
// DRAWS
//   Every random number of the solvers comes from the random_source of the
//   call's solve context, through its draw and shuffle_prefix
//   (solve_context.h, where the order of draws is defined).
#pragma once

#include "solvers/records.h"

inline double row_dot(const feature_entry* row, const double* v) {
  double sum = 0;
  for (; row->index != -1; ++row) sum += row->value * v[row->index - 1];
  return sum;
}

// v += scale * row
inline void add_scaled_row(const feature_entry* row, double scale, double* v) {
  for (; row->index != -1; ++row) v[row->index - 1] += scale * row->value;
}

inline double row_squared_norm(const feature_entry* row) {
  double sum = 0;
  for (; row->index != -1; ++row) sum += row->value * row->value;
  return sum;
}

struct random_source {
  // A non-negative int, as std::rand returns; the shuffle takes it modulo the
  // positions left.
  int (*draw)(void* context);
  void* context;
  // Back to the state a call starts from, so that a part of a call (a fold
  // of given folds) draws what a call of its own would; nullptr: a source
  // that cannot start again.
  void (*restart)(void* context) = nullptr;
};

// The seed every call of train and kelp-train starts std::rand from, so that
// a call repeats exactly.
constexpr unsigned call_random_seed = 1;

// std::rand, ignoring the context; restarting it seeds call_random_seed.
random_source standard_random_source();

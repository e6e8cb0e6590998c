// The sparse-row kernels every solver is built from, and the seeded shuffle
// of the coordinate-descent passes and the cross-validation folds.
//
// ROWS
//   A row is an array of feature_entry with 1-based indices, ended by index
//   -1 (records.h); a dense vector v over the same features is read and
//   written at v[index - 1]. The kernels visit the entries once, in row order,
//   and accumulate left to right, so a sum is the same bit for bit wherever it
//   is taken.
//
// DRAWS
//   Every random number of the solvers comes from the calling thread's
//   random_source. The default calls std::rand, so a run seeded with std::srand
//   repeats exactly, and a thread can plug in a generator of its own for its
//   lifetime (scoped_random_source), as a parallel run does for each task.
//
//   shuffle_prefix(order, count) is the Fisher-Yates shuffle
//
//     for k = 0, 1, ..., count - 1:  j = k + draw() % (count - k);  swap(order[k], order[j])
//
//   It draws exactly count numbers, one per position in increasing k, and
//   permutes order[0 .. count-1] in place, starting from whatever order it
//   finds there (a pass reshuffles the order the previous pass left, it never
//   resets it). Everything that replays a seeded run relies on this order of
//   draws; it is the one place it is defined.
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
};

// std::rand, ignoring the context.
random_source standard_random_source();

// The calling thread's source: standard_random_source() unless a
// scoped_random_source is alive on this thread.
random_source current_random_source();

// Sets the calling thread's source for its lifetime, then restores the previous one.
class scoped_random_source {
 public:
  explicit scoped_random_source(random_source source);
  ~scoped_random_source();
  scoped_random_source(const scoped_random_source&) = delete;
  scoped_random_source& operator=(const scoped_random_source&) = delete;

 private:
  random_source previous_;
};

// One number from the calling thread's source.
int draw_random();

// The Fisher-Yates prefix shuffle above, through the calling thread's source.
void shuffle_prefix(int* order, int count);

// What the two dual coordinate descents (svm_dual.cpp, svr_dual.cpp) keep per
// sample, and the row prefetch of their shuffled sweeps.
#pragma once

#include <limits>
#include <vector>

#include "solvers/records.h"
#include "solvers/sparse_rows.h"

// Side by side so that a step finds them in one cache line: the dual
// Hessian's diagonal q_i = x_i.x_i + D_i, and the bound U_i = C_i of a loss
// with a bounded dual (the hinge, the L1 loss) or D_i = 0.5 / C_i of a squared
// loss (the other is a constant). cost(i) is sample i's C_i.
class dual_sample_terms {
 public:
  template <class cost_of_sample>
  dual_sample_terms(const sample_set& samples, bool bounded, cost_of_sample cost)
      : bounded_(bounded), terms_(samples.count) {
    for (int i = 0; i < samples.count; ++i) {
      const double c = cost(i);
      terms_[i].by_cost = bounded_ ? c : 0.5 / c;
      terms_[i].q = diagonal(i) + row_squared_norm(samples.rows[i]);
    }
  }
  double q(int i) const { return terms_[i].q; }
  double diagonal(int i) const { return bounded_ ? 0 : terms_[i].by_cost; }
  double upper(int i) const {
    return bounded_ ? terms_[i].by_cost : std::numeric_limits<double>::infinity();
  }

 private:
  struct pair {
    double q;
    double by_cost;
  };
  bool bounded_;
  std::vector<pair> terms_;
};

// The shuffle makes every row a fresh cache miss; asking for the row two
// steps ahead overlaps that miss with the current step (about 1.4x faster on
// the benchmark problem). Only the row's start is named, so the address is
// always inside the row.
inline void prefetch_row(const feature_entry* row) {
#if defined(__GNUC__)
  __builtin_prefetch(row);
#else
  (void)row;
#endif
}

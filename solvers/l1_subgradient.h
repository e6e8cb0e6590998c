// The optimality measure both L1 solvers stop on: for ||w||_1 + L(w), the
// distance of feature j's minimum-norm subgradient from 0, given w_j and
// g = dL/dw_j. 0 exactly when j meets the optimality conditions.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

inline double l1_violation(double w_j, double g) {
  if (w_j > 0) return std::fabs(g + 1);
  if (w_j < 0) return std::fabs(g - 1);
  return std::max(0.0, std::fabs(g) - 1);
}

// The same at w = 0, where the first cost of a path (C0 = 1 / max |g_j| at
// C = 1) computes its largest |g_j| as 1 only up to its last bits: a
// violation within that rounding counts as none, so w = 0 is the solution
// there instead of a solve that chases 1e-14 and whose line search fails.
// A NaN passes through, for the caller's check of a non-finite gradient.
inline double l1_violation_at_zero(double g) {
  const double excess = std::fabs(g) - 1;
  return excess <= 1e-12 ? 0.0 : excess;
}

// The smallest cost whose optimum is not w = 0, from the loss gradient at 0
// at a cost of 1: below 1 / max_j |g_j| every |C g_j| < 1 and w = 0 is optimal.
// +infinity when every g_j is 0.
inline double l1_first_cost(const std::vector<double>& gradient_at_zero) {
  double largest = 0;
  for (double g : gradient_at_zero) largest = std::max(largest, std::fabs(g));
  return largest > 0 ? 1 / largest : std::numeric_limits<double>::infinity();
}

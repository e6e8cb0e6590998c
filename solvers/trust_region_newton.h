// Trust-region Newton minimiser over a function objective.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "solvers/function.h"

class trust_region_newton {
 public:
  trust_region_newton(function* objective, double eps, int iteration_limit);
  // Starts from w = 0 and leaves the last accepted iterate in w (dimension() doubles).
  void minimize(double* w);

 private:
  int truncated_cg(double delta, const double* g, double* s, double* r);

  double eps;
  int iteration_limit;
  function* objective;
};

// Crammer-Singer multi-class support vector machine, dual coordinate descent.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"

class crammer_singer_solver {
 public:
  // samples->labels are class numbers 0 .. nr_class-1; class_costs has nr_class
  // entries. Both are borrowed and must outlive the solver.
  crammer_singer_solver(const sample_set* samples, int nr_class, const double* class_costs,
                        double eps, int iteration_limit);
  ~crammer_singer_solver();
  crammer_singer_solver(const crammer_singer_solver&) = delete;
  crammer_singer_solver& operator=(const crammer_singer_solver&) = delete;

  // Overwrites w: feature_count x nr_class doubles, class running fastest.
  void optimize(double* w);
};

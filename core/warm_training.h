// Training one sample set at a rising series of costs, each solve started
// from the previous cost's solution (the cost search's warm starts).
//
// warm_trainer::train(C) returns the classifier train_classifier would give
// at cost C (same grouping by class, class costs C times the cost factors,
// same two-class problems and columns), its solvers started where the
// previous train call left each two-class problem: the trust-region types from
// the previous weights, the dual types from the previous dual variables times
// C / previous C, clipped by the dual solver to the new bounds. Why scaled:
// where the weights change little from one cost to the next, the squared
// hinge's optimum alpha_i = 2 C_i max(0, 1 - y_i w.x_i) grows in proportion
// to C, and the hinge's bounded alpha_i = C_i move with their bound; the
// unscaled start left the solver half the way to go (on the names data, 2.4x
// fewer passes over the grid 2^-6 .. 2^6 scaled, 1.2x unscaled). Any start in
// the box is sound: the dual is a convex problem over it. The first call solves cold,
// exactly as train_classifier (serial mode) does. MCSVM_CS always trains cold
// through train_classifier. Results agree with a cold training within the
// solvers' stopping tolerance.
//
// In parallel mode (nr_thread > 0) problem b draws from task_random_source(b)
// nested in the caller's source, as train_classifier's parallel mode does;
// the problems of one set still run one after another (the caller runs the
// folds in parallel).
//
// The set must outlive the trainer and stay unchanged; params must have passed
// validate_params (its C is not read). Holds one start vector per problem:
// feature_count doubles (primal) or count doubles (dual).
#pragma once

#include <vector>

#include "core/records.h"

class warm_trainer {
 public:
  warm_trainer(const sample_set* samples, const solver_params* params, int nr_thread);
  // Released with release_classifier.
  classifier* train(double C);

 private:
  const sample_set* samples_;
  solver_params params_;
  int nr_thread_;
  int nr_class_ = 0;
  std::vector<int> labels_, starts_, sizes_;
  std::vector<feature_entry*> rows_;            // grouped by class
  std::vector<std::vector<double>> solutions_;  // per problem; empty before the first solve
  double previous_C_ = 0;                       // the cost of solutions_; 0 before the first
};

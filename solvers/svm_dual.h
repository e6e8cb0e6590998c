// Dual coordinate descent for two-class linear support vector machines.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"

// Trains one two-class problem: labels > 0 are positive, all others negative.
// solver_type 3 selects the hinge loss (L1LOSS_SVM_DUAL), any other value the
// squared hinge loss (L2LOSS_SVM_DUAL). Writes samples->feature_count weights
// into w. Progress and a summary go to standard output through emit_info.
void solve_svm_dual(const sample_set* samples, double* w, double eps, double positive_cost,
                    double negative_cost, int solver_type);

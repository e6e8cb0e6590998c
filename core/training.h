// The training driver: grouping by class, per-class costs, routing to the solvers.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"

// The parameters must have passed validate_params. The result is released
// with release_classifier.
classifier* train_classifier(const sample_set* samples, const solver_params* params);

// Allocates class_labels, class_starts and class_sizes (malloc; the caller
// frees them) and fills the caller's grouped_order of samples->count ints.
void group_by_class(const sample_set* samples, int* nr_class, int** class_labels,
                    int** class_starts, int** class_sizes, int* grouped_order);

// One problem labelled +1/-1; writes samples->feature_count weights into w.
void train_two_class(const sample_set* samples, const solver_params* params, double* w,
                     double positive_cost, double negative_cost);

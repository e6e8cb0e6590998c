// Classifiers for tests, allocated the way the core allocates one, so the
// code under test can release them or read them like any trained model.
#pragma once

#include <vector>

#include "core/owned.h"

// Labels in class order; w in the core's layout (feature by feature, column
// fastest). params carry eps 0.01 and C 1, as a training run leaves them.
classifier_ptr make_classifier(int type, const std::vector<int>& labels, int nr_feature,
                               double bias, const std::vector<double>& w);

// A regression model as train makes one: nr_class 0, no label array, one
// weight column (w: one weight per feature row).
classifier_ptr make_regression_model(int type, int nr_feature, double bias,
                                     const std::vector<double>& w);

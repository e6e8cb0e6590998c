// How well predicted values fit real targets: what predict, kelp-predict and
// cross-validation report for the regression types in place of an accuracy.
#pragma once

#include <string>

struct regression_measures {
  double mean_squared_error;  // sum (prediction - target)^2 / count
  // The squared correlation coefficient of predictions and targets, in [0, 1];
  // NaN when either is constant (or count is 0): it has no correlation to give.
  double squared_correlation;
};

// Sums in double in sample order. NaN for both when count is 0.
regression_measures measure_regression(const double* targets, const double* predictions,
                                       long long count);

// The lines the front ends print, each ending with a line feed:
//   "Mean squared error = %g (regression)" and "Squared correlation coefficient = %g (regression)"
std::string prediction_measure_lines(const regression_measures& measures);
//   "Cross Validation Mean squared error = %g" and
//   "Cross Validation Squared correlation coefficient = %g"
std::string cross_validation_measure_lines(const regression_measures& measures);

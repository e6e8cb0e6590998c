/*
 * Computes the mean squared error and squared correlation in one pass over the samples, then turns
 * the finished pair into report text. Only running sums are kept, so neither array is copied or
 * read twice.
 */
#include "core/regression_measures.h"

#include <cstdio>
#include <limits>

regression_measures measure_regression(const double* targets, const double* predictions,
                                       long long count) {
  double squared_error = 0, sum_p = 0, sum_t = 0, sum_pp = 0, sum_tt = 0, sum_pt = 0;
  for (long long i = 0; i < count; ++i) {
    const double p = predictions[i], t = targets[i];
    squared_error += (p - t) * (p - t);
    sum_p += p;
    sum_t += t;
    sum_pp += p * p;
    sum_tt += t * t;
    sum_pt += p * t;
  }
  const double n = static_cast<double>(count);
  // This and both spreads are scaled by n squared, which cancels in the ratio below. Predictions
  // 1, 2, 3 against targets 2, 4, 6 give 3 * 28 - 6 * 12 = 12 with spreads 6 and 24, so 144 / 144
  // = 1.
  const double covariance = n * sum_pt - sum_p * sum_t;
  const double spread_p = n * sum_pp - sum_p * sum_p, spread_t = n * sum_tt - sum_t * sum_t;
  // A constant side (w = 0 predicts one value) would divide 0 by 0, or a
  // rounding residue by another; neither is a correlation.
  const double squared_correlation = spread_p > 0 && spread_t > 0
                                         ? covariance * covariance / (spread_p * spread_t)
                                         : std::numeric_limits<double>::quiet_NaN();
  return {count > 0 ? squared_error / n : std::numeric_limits<double>::quiet_NaN(),
          squared_correlation};
}

namespace {

// Each format must consume exactly one double and bring its own line feed, as none is added here.
// The first line is copied out before the buffer is reused.
std::string two_lines(const char* first, const char* second, const regression_measures& m) {
  char text[256];
  std::snprintf(text, sizeof text, first, m.mean_squared_error);
  std::string lines = text;
  std::snprintf(text, sizeof text, second, m.squared_correlation);
  return lines + text;
}

}  // namespace

std::string prediction_measure_lines(const regression_measures& measures) {
  return two_lines("Mean squared error = %g (regression)\n",
                   "Squared correlation coefficient = %g (regression)\n", measures);
}

std::string cross_validation_measure_lines(const regression_measures& measures) {
  return two_lines("Cross Validation Mean squared error = %g\n",
                   "Cross Validation Squared correlation coefficient = %g\n", measures);
}

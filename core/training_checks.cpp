#include "core/training_checks.h"

#include <cmath>
#include <cstdio>

namespace {

// kelp-train refuses an empty set: it would write a model without classes
// (one that predicts 0 for everything) or print a 0/0 accuracy. train has
// always accepted one and returns what it gives (a struct with nr_class 0, a
// NaN accuracy for -v) to a caller who can test for it; refusing it there
// would change what a working call returns, so the rule stays per front end.
bool refuses_empty_set(front_end end) { return end == front_end::kelp_train; }

}  // namespace

std::string training_options_problem(const train_options& options) {
  // -v and -C return accuracies, not a model: the sigmoids would be fitted
  // only to be thrown away, at five more trainings per fold or per cost.
  if (options.probability != 0 && (options.cv_enabled || options.search_cost))
    return "-b 1 trains a model for probability estimates and does not combine with -v or -C";
  if (!std::isnan(options.bias) && options.bias != HUGE_VAL) return "";
  char text[64];
  std::snprintf(text, sizeof text, "bias %g is not a finite number", options.bias);
  return text;
}

std::string training_set_problem(front_end end, const train_options& options,
                                 const sample_set& samples, const char* set_name) {
  if (const char* invalid = validate_params(&samples, &options.params)) return invalid;
  if (samples.count == 0 && refuses_empty_set(end))
    return std::string(set_name) + " holds no samples";
  return "";
}

#include "core/training_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// kelp-train refuses an empty set: it would write a model without classes
// (one that predicts 0 for everything) or print a 0/0 accuracy. train has
// always accepted one and returns what it gives (a struct with nr_class 0, a
// NaN accuracy for -v) to a caller who can test for it; refusing it there
// would change what a working call returns, so the rule stays per front end.
bool refuses_empty_set(front_end end) { return end == front_end::kelp_train; }

// "9, 10 and 11", the types that fit real targets, for the refusals that
// name them.
std::string regression_types() {
  std::string list;
  int left = 0;
  for (int k = 0; k < solver_kind_count; ++k)
    left += solver_kinds[k].shape == problem_shape::regression;
  const int written = left;
  for (int k = 0; k < solver_kind_count; ++k) {
    if (solver_kinds[k].shape != problem_shape::regression) continue;
    if (left != written) list += left == 1 ? " and " : ", ";
    list += std::to_string(solver_kinds[k].type);
    --left;
  }
  return list;
}

// The options that belong to one task refused with a type of the other: -p
// would be ignored by a classifier without a word, and a regression set has
// no classes for -wi to weigh or for -b 1's sigmoids to turn into
// probabilities. An unknown type is left to validate_params, which names it.
std::string task_options_problem(const train_options& options) {
  const int type = options.params.solver_type;
  if (find_solver_kind(type) == nullptr) return "";
  const std::string named_type = "-s " + std::to_string(type);
  if (!is_regression_type(type))
    return options.p_given ? "-p sets the epsilon of support vector regression (-s " +
                                 regression_types() + ") and does not apply to " + named_type
                           : "";
  const std::string regression = named_type + ", a regression type";
  if (options.params.weight_count > 0)
    return "-w" + std::to_string(options.params.weight_labels[0]) +
           " weights the cost of a class and does not apply to " + regression;
  if (options.probability != 0)
    return "-b 1 trains a model for probability estimates and does not apply to " + regression;
  return options.class_names ? class_names_problem(options) : "";
}

}  // namespace

std::string class_names_problem(const train_options& options) {
  const int type = options.params.solver_type;
  if (!is_regression_type(type)) return "";
  return "class names label classes and do not apply to -s " + std::to_string(type) +
         ", a regression type, whose targets are real numbers";
}

std::string training_options_problem(const train_options& options) {
  const std::string task_problem = task_options_problem(options);
  if (!task_problem.empty()) return task_problem;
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

namespace {

std::string count_problem(const char* what, std::size_t given, int instance_count) {
  char text[160];
  std::snprintf(text, sizeof text, "%zu %s for %d instances: give one per instance", given, what,
                instance_count);
  return text;
}

std::string value_problem(const char* what, double value, std::size_t i, const char* rule) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %g of instance %zu is not %s", what, value, i + 1, rule);
  return text;
}

std::string folds_problem(const std::vector<double>& folds, int instance_count,
                          const train_options& options) {
  if (folds.size() != static_cast<std::size_t>(instance_count))
    return count_problem("folds", folds.size(), instance_count);
  for (std::size_t i = 0; i < folds.size(); ++i)
    if (!(folds[i] >= 1 && folds[i] <= 2147483647.0 && folds[i] == std::floor(folds[i])))
      return value_problem("fold", folds[i], i, "a positive whole number");
  std::vector<double> distinct(folds);
  std::sort(distinct.begin(), distinct.end());
  const int fold_count =
      static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  char text[160];
  if (fold_count < 2 && instance_count > 0) {
    std::snprintf(text, sizeof text,
                  "the folds hold %d fold: cross-validation needs at least 2 folds", fold_count);
    return text;
  }
  if (options.fold_count != 0 && options.fold_count != fold_count) {
    std::snprintf(text, sizeof text, "-v %d disagrees with the %d folds given", options.fold_count,
                  fold_count);
    return text;
  }
  return "";
}

}  // namespace

std::string instance_inputs_problem(const instance_inputs& inputs, int instance_count,
                                    const train_options& options) {
  if (inputs.has_weights) {
    const std::vector<double>& weights = inputs.weights;
    if (weights.size() != static_cast<std::size_t>(instance_count))
      return count_problem("weights", weights.size(), instance_count);
    for (std::size_t i = 0; i < weights.size(); ++i)
      if (!(weights[i] >= 0 && std::isfinite(weights[i])))
        return value_problem("weight", weights[i], i, "a finite number >= 0");
  }
  return inputs.has_folds ? folds_problem(inputs.folds, instance_count, options) : "";
}

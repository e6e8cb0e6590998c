#include "core/instance_inputs.h"

void take_given_folds(const instance_inputs& inputs, train_options* options) {
  // -b 1 trains a model: the folds are its calibration's.
  if (!inputs.has_folds || options->search_cost || options->cv_enabled || options->probability != 0)
    return;
  options->cv_enabled = true;
  options->fold_count = 0;  // not given: the folds' number, once they are read
}

void attach_instance_inputs(instance_inputs* inputs, sample_set* samples, train_options* options) {
  if (inputs->has_weights) samples->weights = inputs->weights.data();
  if (!inputs->has_folds) return;
  // The checks passed: every value is a positive whole number within int.
  const std::vector<int> numbers(inputs->folds.begin(), inputs->folds.end());
  inputs->split = given_folds(numbers);
  if (options->cv_enabled) options->fold_count = inputs->split.fold_count();
}

const fold_split* given_split(const instance_inputs& inputs) {
  return inputs.has_folds ? &inputs.split : nullptr;
}

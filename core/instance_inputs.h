// What a training call may give per instance beside the data: weights (each
// instance's cost is C x its class factor x its weight) and folds of the
// caller's own for cross-validation and the search over C. train reads them
// as name-value arguments, kelp-train from the files of -W and -F; both then
// check them (core/training_checks.h) and attach them here, so the two front
// ends cannot come to differ.
#pragma once

#include <vector>

#include "core/cross_validation.h"
#include "core/training_options.h"
#include "solvers/records.h"

struct instance_inputs {
  bool has_weights = false;
  std::vector<double> weights;  // as given, one per instance once checked
  bool has_folds = false;
  std::vector<double> folds;  // as given: positive whole numbers once checked
  fold_split split;           // the folds' split, made by attach_instance_inputs
};

// Folds given make the call a cross-validation over them (the outputs of -v;
// -v n itself is optional then), unless -C searches over them. Called once
// the options are read, before the front end picks its outputs; -v's count
// is left as given (0 without -v) for instance_folds_problem to compare.
// A model trained with -b 1 takes the folds for its calibration instead
// (calibrate_probabilities, core/probability_calibration.h): cv_enabled
// stays false.
void take_given_folds(const instance_inputs& inputs, train_options* options);

// After the checks passed: points samples->weights at inputs->weights,
// builds inputs->split from the folds and, when cross-validating, sets
// options->fold_count to their number.
void attach_instance_inputs(instance_inputs* inputs, sample_set* samples, train_options* options);

// The given split, or nullptr: the folds are drawn.
const fold_split* given_split(const instance_inputs& inputs);

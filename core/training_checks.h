// One validation of a training request, for both training front ends (train
// and kelp-train): what is checked, in which order, and the one rule on which
// the two differ. A problem is the text after "Error: ", "" for none; the
// front ends print it as "Error: %s\n".
//
// The front ends check at two points, as they always have, so that of two
// faults the same one is named first:
//   training_options_problem, once the options are read and before the data
//     are (kelp-train before it opens a file; train among its checks of the
//     data arguments, after the labels): the options of the other task (-p
//     with a classification type; -wi, -b 1, -N with a regression type), -b 1
//     with -v or -C, then the bias. train refuses its class names (a cellstr
//     or char label array) with a regression type by class_names_problem, as
//     soon as it sees them.
//   training_set_problem, once the data are read (train also after a failed
//     import, so that both faults are reported): the parameters
//     (validate_params), then an empty training set by the front end's rule.
//   instance_inputs_problem, after those: the weights, then the folds.
#pragma once

#include <string>

#include "core/instance_inputs.h"
#include "core/option_table.h"
#include "core/training_options.h"
#include "solvers/records.h"

// The options of the other task: "-p sets the epsilon of support vector
// regression (-s 9, 10 and 11) and does not apply to -s 2" (a classifier would
// ignore it without a word); "-w1 weights the cost of a class and does not
// apply to -s 9, a regression type" (the first -wi given) and "-b 1 trains a
// model for probability estimates and does not apply to -s 9, a regression
// type" (a regression set has no classes); kelp-train's -N by
// class_names_problem. Then "-b 1 trains a model for probability estimates
// and does not combine with -v or -C" (the cross-validation and the search
// return no model to calibrate); "bias nan is not a finite number": any
// negative bias (-inf included) means no bias, but NaN or +inf would be a
// feature value that every solver turns into NaN weights.
std::string training_options_problem(const train_options& options);

// "class names label classes and do not apply to -s 9, a regression type,
// whose targets are real numbers" for a regression type, else "": the
// refusal of kelp-train's -N and of train's name labels alike.
std::string class_names_problem(const train_options& options);

// The parameters' fault (validate_params), else, where the front end refuses
// an empty set, "<set_name> holds no samples".
std::string training_set_problem(front_end end, const train_options& options,
                                 const sample_set& samples, const char* set_name);

// The instance weights' and folds' faults, instances numbered from 1 (a
// file's line): a count other than the instances'; a weight that is
// negative, NaN or infinite (a negative C_i turns the loss into a gain
// without bound, NaN or infinity poisons every weight); a fold that is not a
// positive whole number within int; fewer than 2 folds (one fold trains on
// nothing); and a -v n other than the folds' number (which of the two was
// meant cannot be told).
std::string instance_inputs_problem(const instance_inputs& inputs, int instance_count,
                                    const train_options& options);

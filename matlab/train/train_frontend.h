// The pieces of MATLAB's train (module kelpfit) around the core: option
// parsing, data import, the cross-validation accuracy and the empty result.
#pragma once

#include "core/class_names.h"
#include "core/cross_validation.h"
#include "core/instance_inputs.h"
#include "core/training_options.h"
#include "mex.h"
#include "solvers/records.h"
#include "solvers/solve_context.h"

// The imported training set. labels (or a regression set's targets), rows
// and entry_storage are malloc'ed
// (or nullptr when the import stopped early); rows point into entry_storage.
// Labels that were names (named) are their codes in set.labels, from names.
struct training_data {
  sample_set set;
  feature_entry* entry_storage;
  bool named = false;
  class_name_table names;
};
void release_training_data(training_data* data);

void print_train_usage();

// A new 0x0 double in the first output slot.
void empty_result(mxArray* plhs[]);

// Percentage of samples that n-fold cross-validation predicts correctly
// (NaN for an empty set), in the parallel mode when nr_thread > 0, over the
// given folds when folds is not nullptr.
double cross_validation_accuracy(const solve_context& context, const sample_set* samples,
                                 const solver_params* params, int fold_count, int nr_thread,
                                 const fold_split* folds);

// Fills options from the 3rd (option text) and 4th ('col') arguments, starting
// from the defaults, and inputs from the name-value arguments after them
// (matlab/train/name_value_arguments.h); given folds make the call a
// cross-validation (take_given_folds). 0 on success, 1 on failure, after
// printing the parser's own message if it has one; the caller prints the
// usage text and releases options->params in both cases.
int parse_train_options(int nrhs, const mxArray* prhs[], train_options* options,
                        instance_inputs* inputs);

// Builds data->set from the label array (a column or a row) and the instance
// matrix (one instance per row, or per column with options.column_format; any
// form matlab/data_import.h reads), appending the bias entry at feature M + 1
// when options.bias >= 0. Labels must be whole numbers in the int range, in a
// full (not sparse) array, or class names (matlab/class_name_arrays.h), which
// become their codes (core/class_names.h). With a regression type the array
// holds finite real targets instead and the set is a regression set (no
// labels); class names are refused. 0 on success; -1 after printing why.
// data is releasable on every return.
int import_training_data(const mxArray* label_array, const mxArray* instance_array,
                         const train_options& options, training_data* data);

// The pieces of MATLAB's predict (module kelpcast) around the core.
#pragma once

#include <cstddef>
#include <string>

#include "mex.h"
#include "solvers/records.h"
#include "solvers/solve_context.h"

void print_predict_usage();

// The option text of predict through the core's prediction option walk with
// the letters "b": only -b n exists (probabilities when n is not 0; a later -b
// overrides). Prints nothing: false on a refused text, with *failure the
// message to print before the usage text (option_failure_text; may be "").
bool parse_predict_options(const std::string& text, int* probability, std::string* failure);

// A new 0x0 double in each of the first min(slot_count, 3) output slots.
void empty_outputs(mxArray* plhs[], int slot_count);

// Predicts every test instance of prhs[1] (one per row, or per column with
// column_format; any form matlab/data_import.h reads) against the labels
// prhs[0] and fills the outputs: predicted labels N x 1, accuracy 1 x 1, and
// decision values N x weight_columns or, with probability set (an L2_LR
// model), probabilities N x nr_class. The labels are an N x 1 column, a 1 x N
// row, or [] (unlabelled: the accuracy is NaN); for a model with class names,
// names instead (matlab/class_name_arrays.h), and the predicted labels are
// then an N x 1 cell of names. A regression model (is_regression_type) gives
// instead its predicted values N x 1, the measures [mean squared error;
// squared correlation coefficient] 2 x 1 against the targets prhs[0] (finite
// reals, in the shapes labels take; [] gives NaN for both), and its decision
// values N x 1, the values again. Only the first slot_count
// slots are written. Prints only its failures, after which every provided
// slot holds a 0x0 double.
void predict_batch(const solve_context& context, mxArray* plhs[], int slot_count,
                   const mxArray* prhs[], const classifier* model, int probability,
                   bool column_format);

// The pieces of MATLAB's predict (module kelpcast) around the core.
#pragma once

#include <cstddef>
#include <string>

#include "core/option_text.h"
#include "core/records.h"
#include "mex.h"

void print_predict_usage();

// The option text of predict through the core's prediction option walk with
// the letters "b": only -b n exists (probabilities when n is not 0; a later -b
// overrides). Prints nothing; the caller prints option_failure_text of a
// refused walk, then the usage text.
option_walk parse_predict_options(const std::string& text, int* probability);

// A new 0x0 double in each of the first min(slot_count, 3) output slots.
void empty_outputs(mxArray* plhs[], int slot_count);

// Predicts every test instance of prhs[1] (one per row, or per column with
// column_format) against the labels prhs[0] and fills the outputs: predicted
// labels N x 1, accuracy 1 x 1, and decision values N x weight_columns or,
// with probability set (an L2_LR model), probabilities N x nr_class. Only the
// first slot_count slots are written. Prints only its failures, after which
// every provided slot holds a 0x0 double.
void predict_batch(mxArray* plhs[], int slot_count, const mxArray* prhs[], const classifier* model,
                   int probability, bool column_format);

// Row for column i of the working matrix (one instance per column): its
// entries with feature number at most feature_limit, then the bias entry at
// feature_limit + 1 when bias >= 0, then the end entry. row has room for
// feature_limit + 2 entries.
void read_test_instance(const mxArray* matrix, std::size_t i, feature_entry* row, int feature_limit,
                        double bias);

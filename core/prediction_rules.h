// The rules of prediction that MATLAB's predict and train and the
// command-line tools share: the prediction option walk, how a test instance
// is fitted to a model, and how an accuracy is computed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/option_table.h"
#include "core/option_text.h"
#include "solvers/records.h"

// PREDICTION OPTIONS. Grammar as in core/training_options.h: option tokens
// each followed by its value token; only the second character of a token
// counts (-bx 1 is -b 1); the walk stops at the first token not beginning with
// '-'. Which letters exist depends on the front end (core/option_table.h):
// MATLAB's predict takes -b, kelp-predict -b, -d and -n; predict refuses a
// word after its options.
//
//   -b n   probability = n, a whole value; non-zero asks for probabilities
//   -d n   decision = n, a whole value; non-zero asks for decision values
//   -n k   nr_thread = k, a thread count from 1 to max_thread_count
//
// Non-zero -b and -d together are refused (conflicting_options): the output
// has one set of columns. A later occurrence overrides an earlier one.
struct predict_options {
  int probability;  // -b
  int decision;     // -d
  int nr_thread;    // -n; 0 (not given): serial
};

void set_default_predict_options(predict_options* options);

option_walk walk_predict_option_tokens(predict_options* options, front_end end, int count,
                                       const char* const* tokens);

// FITTING A TEST INSTANCE TO A MODEL. The model scores features 1 ..
// nr_feature and, with a bias, the bias weight at nr_feature + 1. A test
// instance may be longer than the training data were (a larger vocabulary):
// its features beyond nr_feature are dropped, and the bias entry always goes
// at nr_feature + 1, never after the instance's own largest feature (where it
// would meet an ordinary feature's weight, or none).
struct row_fit {
  int feature_limit;  // features above it are dropped
  double bias;        // below 0: no bias entry
};

row_fit row_fit_for(const classifier* model);

// Entries a fitted row needs for an instance of stored_entries entries: at
// most the features the model keeps, its bias entry and its end entry. A
// model that claims billions of features (no classes, hence no weights to show
// for them) therefore never sizes a row beyond its instances.
std::size_t fitted_row_capacity(std::size_t stored_entries, const row_fit& fit);

// A front end that walks its own storage keeps each entry fit.keeps(index)
// admits, in ascending index order, and stops at the first it refuses (the
// rest are beyond the model too); end_fitted_row then appends the bias entry
// and the end entry and returns one past the end entry.
inline bool row_fit_keeps(const row_fit& fit, long long index) {
  return index <= fit.feature_limit;
}
feature_entry* end_fitted_row(const row_fit& fit, feature_entry* out);

// A row ended by index -1 (a parsed file row), fitted into out.
feature_entry* fit_row(const row_fit& fit, const feature_entry* row, feature_entry* out);

// A sparse column (MATLAB's jc/ir/pr): count entries with ascending 0-based
// feature numbers rows[k] and values values[k].
template <class index_type>
feature_entry* fit_sparse_column(const row_fit& fit, const index_type* rows, const double* values,
                                 std::size_t count, feature_entry* out) {
  for (std::size_t k = 0; k < count; ++k) {
    const long long index = static_cast<long long>(rows[k]) + 1;
    if (!row_fit_keeps(fit, index)) break;
    *out++ = feature_entry{static_cast<int>(index), values[k]};
  }
  return end_fitted_row(fit, out);
}

// PROBABILITIES exist for logistic regression (-s 0) and for a model
// calibrated by training with -b 1 (its sigmoids, core/probability_calibration.h).
// For any other model a request for them is answered with the plain output,
// after this message: "probability output is only supported for logistic
// regression\n". nullptr when the model has them.
const char* probability_refusal(const classifier* model);

// SCORE FILES. kelp-predict -d 1 and kelp-train -o write one layout: a header
// "labels" followed by the class of each score column, then one line per
// sample, its label and its scores, printed with %.17g so that they read back
// as the same doubles (ranks and ties, for an AUC, are the scores' own).
// The append_ forms add the same text to a buffer, for output formatted in
// parallel chunks of rows and written in order.
void write_score_header(std::FILE* file, const int* column_labels, int columns);
void write_score_line(std::FILE* file, int label, const double* scores, int columns);
void append_score_line(std::string* text, int label, const double* scores, int columns);
// A regression model's lines (kelp-predict's output, kelp-train -o): its
// predicted value alone, %.17g, with no header: a value has no class to name.
void write_value_line(std::FILE* file, double value);
void append_value_line(std::string* text, double value);

// A names model's files (these two, and kelp-predict's output lines) give
// class names where the labels stand. So that a line still splits at its
// blanks, a name is written as it is when it is a field of its own (not empty,
// no white space, no leading '"'), and otherwise quoted as CSV quotes: in
// double quotes, each '"' in it doubled ("" is the empty name, "in side" one
// name). Names read from an SVMlight file never need quotes.
std::string score_file_name(const std::string& name);
void write_score_header(std::FILE* file, const std::vector<std::string>& column_names);
void write_score_line(std::FILE* file, const std::string& name, const double* scores, int columns);
void append_score_line(std::string* text, const std::string& name, const double* scores,
                       int columns);

// ACCURACY. Percent correct, in the two roundings the front ends have always
// used (they differ in the last bit, so each keeps its own):
// cross-validation multiplies first (100 * correct / count), prediction
// divides first (correct / count * 100). Both give NaN for a count of 0.
double cross_validation_accuracy(const sample_set* samples, const int* predicted_labels);
double prediction_accuracy(std::size_t correct, std::size_t count);

// The line kelp-train prints for -v: "Cross Validation Accuracy = 87.5%\n".
std::string cross_validation_accuracy_line(double accuracy);

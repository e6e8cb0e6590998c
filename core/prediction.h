// Applying a classifier to one sparse row (ended by index -1).
//
// SCORES. With n = weight_rows(nr_feature, bias) and c = weight_columns(nr_class,
// solver_type), column k scores
//
//   score[k] = sum over the row's entries with index <= n of value * w[(index - 1) * c + k],
//
// accumulated in double from 0, in row order. Entries with an index above n
// (features the classifier never saw) contribute nothing; an entry with index
// n meets the last weight row, the bias weights when the classifier has a bias.
//
// DECISION RULE (all three functions, and cross-validation):
//   nr_class == 2   label[0] when score[0] > 0, else label[1]; a score of
//                   exactly 0 or NaN gives label[1]. Only the first column
//                   counts, also for a two-class MCSVM_CS classifier.
//   otherwise       label[k] for the first k with the largest score: a later
//                   column wins only when strictly greater, so ties go to the
//                   lower column.
//
// NO CLASSES. A classifier with nr_class 0 (cross-validation trains one for a
// fold with no training samples when the set has one sample) has no label to
// give: all three functions return the label 0 and write nothing (its
// weight_columns is 0).
//
// REGRESSION. A model of a regression type (is_regression_type) has no
// classes either, but one weight column: its prediction is a value, the
// score of that column (predict_value). decision_values writes that score and
// returns the label 0, like any model without classes.
//
// All three only read the classifier and the row. Cost: row entries x columns.
#pragma once

#include "solvers/records.h"

// Writes the weight_columns scores into values (entries beyond them are not
// touched) and returns the predicted label.
int decision_values(const classifier* model, const feature_entry* row, double* values);

// The predicted label; uses a scratch array of its own.
int predict_label(const classifier* model, const feature_entry* row);

// The predicted value of a regression model: the score of its one column.
double predict_value(const classifier* model, const feature_entry* row);

// L2_LR, or a model with sigmoids (probability_refusal, core/prediction_rules.h):
// writes nr_class probabilities into out (room for at least 2 when nr_class
// is 2) and returns the label chosen from the raw scores. Each column's score
// goes through 1 / (1 + exp(-score)) for L2_LR, through its own sigmoid
// 1 / (1 + exp(A score + B)) otherwise (L2_LR's own rule wins over sigmoids
// it should not have); two classes get p and 1 - p from the first column,
// more classes are normalised to sum to 1. Any other model returns 0 and
// writes nothing.
int predict_probabilities(const classifier* model, const feature_entry* row, double* out);

// The classifier as a MATLAB struct: train returns it, predict reads it back.
//
// A 1x1 struct with six real double fields, in this order, and for a model of
// class names a seventh, ClassNames. predict reads the six back by name when
// the struct has exactly these six names (and ClassNames), in any order (a
// struct passed through orderfields); otherwise by position, so renamed fields
// in this order keep working:
//   1 Parameters  1x1          solver type
//   2 nr_class    1x1
//   3 nr_feature  1x1          features without the bias column
//   4 bias        1x1          below 0: no bias column
//   5 Label       nr_class x 1 class labels in the classifier's order (0x0 without a list)
//   6 w           weight_columns x n, n = weight_rows(nr_feature, bias)
//   7 ClassNames  nr_class x 1 cell, the class names in Label's order (Label then
//                 holds their codes, core/class_names.h); only in a names model
// ClassNames is found by its name wherever it stands, so fields after it do
// not hide it. Without it the model is one of numeric labels.
// A model of a regression type (is_regression_type) has no classes: nr_class
// and Label are 0x0 ([]), w is 1 x n (its one weight column), and it has
// neither ClassNames nor Sigmoid. Parameters is the solver type alone, as for
// every type: the insensitive zone p is a training parameter that prediction
// never reads (neither is C). Read back, a regression type with a class count,
// labels, names or sigmoids is refused, as is a classification type whose
// nr_class is empty.
// w holds the classifier's weight array element for element in column-major
// order, so row r is the weight vector of Label(r) and, with a bias, the last
// column holds the bias weights.
//
// A model calibrated by train's -b 1 has one more field, after w and ClassNames:
//   Sigmoid       2 x weight_columns   column k: A and B of column k's sigmoid,
//                                      1 / (1 + exp(A f + B)) for its decision value f
// predict finds it by name wherever it stands (the six are then located
// without it); a struct without it (rmfield) predicts as an uncalibrated model.
//
// The struct is read back only in these shapes, with whole numbers in
// Parameters, nr_class, nr_feature and Label (a 0x0 Label, or any empty w,
// where there is nothing to hold): a struct edited by hand is refused rather
// than read as its first elements, truncations or a transposed w.
//
// struct_to_classifier(classifier_to_struct(c)) gives c back bit for bit
// (solver type, sizes, bias, labels, weights, class names, sigmoids).
#pragma once

#include "mex.h"
#include "solvers/records.h"

// Stores the struct in plhs[0], as the very last step. Returns nullptr: the
// conversion has no failure of its own (the text is for the caller's message).
// Weights whose copy would not fit beside the classifier's in physical memory
// are refused first (allocation_refused, core/memory_check.h).
const char* classifier_to_struct(mxArray* plhs[], const classifier* model);

// Fills model (a record allocated by the caller) from a struct. Every field
// is checked before it is read: a damaged struct gives a constant error text,
// with model left releasable by release_classifier. Only solver_type of
// model->params is set; the rest of the parameters are neutral. Weights whose
// copy would not fit beside the struct's in physical memory are refused with
// allocation_refused before anything is allocated.
const char* struct_to_classifier(classifier* model, const mxArray* model_struct);

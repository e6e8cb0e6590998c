// train's model-selection results: the out-of-fold predictions of
// [accuracy, labels, scores] = train(y, X, '-v n ...') and the cost search of
// [best, table] = train(y, X, '-C ...').
#pragma once

#include "core/class_names.h"
#include "core/cross_validation.h"
#include "core/training_options.h"
#include "mex.h"
#include "solvers/records.h"
#include "solvers/solve_context.h"

// nlhs (2 or 3) outputs: the accuracy (1x1, percent), the out-of-fold labels
// (l x 1; with names, the samples' codes from names, a cellstr of their names)
// and scores (l x k, the columns of predict for a model trained on the whole
// set; core/cross_validation.h says what a fold that lacks a class writes).
// plhs[0] is written last.
void out_of_fold_outputs(const solve_context& context, int nlhs, mxArray* plhs[],
                         const sample_set* samples, const train_options& options,
                         const fold_split* folds, const class_name_table* names);

// A regression type's -v, nlhs (1 to 3) outputs: the cross-validation mean
// squared error (1x1), the out-of-fold predicted values (l x 1) and, as
// predict's decision values for a regression model are, the same values
// again (l x 1). Prints the mean squared error and the squared correlation
// coefficient (cross_validation_measure_lines) on the result channel, so
// that -q silences them as it does -C's lines. plhs[0] is written last.
void regression_cross_validation_outputs(const solve_context& context, int nlhs, mxArray* plhs[],
                                         const sample_set* samples, const train_options& options,
                                         const fold_split* folds);

// All three over the given folds when folds is not nullptr, else over drawn ones.
//
// The search over C with -v's folds (5 without -v): best = [best_C,
// best_accuracy] (1x2) and, with nlhs 2, the table (one row per cost tried:
// C, accuracy and, for the L1 types, the whole set's non-zero weights at C);
// for a regression type the mean squared error stands where the accuracy
// does, in best and in the table. A grid it cannot
// search prints its reason and leaves the outputs unset. plhs[0] is written last.
void cost_search_outputs(const solve_context& context, int nlhs, mxArray* plhs[],
                         const sample_set* samples, const train_options& options,
                         const fold_split* folds);

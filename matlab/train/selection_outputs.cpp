/*
 * Runs train's model-selection modes and lays their results out as MATLAB arrays. The three entry
 * functions hand the samples, options and folds to the core, which works into ordinary C++
 * storage; output arrays are created once it has returned. The two cross-validation forms build a
 * training_request, which also tells split_for what to split, while the cost search passes its
 * settings instead. Tables are stored column by column, as MATLAB expects.
 */
#include "matlab/train/selection_outputs.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/prediction_rules.h"
#include "core/regression_measures.h"
#include "matlab/class_name_arrays.h"

namespace {

// The out-of-fold labels as train was given them: numbers, or the names of
// the codes. A sample its fold could not train for (a set of one) gets the
// label 0, which names no class: its name is ''.
mxArray* label_output(const std::vector<int>& labels, const class_name_table* names) {
  if (names == nullptr) {
    mxArray* label_array = mxCreateDoubleMatrix(labels.size(), 1, mxREAL);
    double* label_values = mxGetPr(label_array);
    for (std::size_t s = 0; s < labels.size(); ++s) label_values[s] = labels[s];
    return label_array;
  }
  // Starts with every text empty, so a code outside the table keeps ''. Codes count from 1: with
  // three names, code 2 takes names[1]. The pointers borrow the table's strings, which must stay
  // unchanged until name_column has read them.
  std::vector<const char*> texts(labels.size(), "");
  const std::size_t known = names->names.size();
  for (std::size_t s = 0; s < labels.size(); ++s)
    if (labels[s] >= 1 && static_cast<std::size_t>(labels[s]) <= known)
      texts[s] = names->names[static_cast<std::size_t>(labels[s]) - 1].c_str();
  return name_column(texts);
}

}  // namespace

void out_of_fold_outputs(const solve_context& context, int nlhs, mxArray* plhs[],
                         const sample_set* samples, const train_options& options,
                         const fold_split* folds, const class_name_table* names) {
  const std::size_t count = static_cast<std::size_t>(samples->count);
  // The width comes from the whole set, not from a fold, so the rows of all folds fit one table.
  const int columns = whole_set_layout(samples, options.params.solver_type).columns;
  std::vector<int> labels(count);
  std::vector<double> scores(count * static_cast<std::size_t>(columns));
  // The request holds pointers to the samples, the parameters and the context, so all of them must
  // outlive the run below.
  const training_request request{
      samples, &options.params, execution_of_threads(options.nr_thread), nullptr, 0,
      nullptr, &context};
  cross_validate_with_scores(request, split_for(request, options.fold_count, folds), labels.data(),
                             scores.data());

  mxArray* label_array = label_output(labels, names);
  // The core fills scores in either case; with two outputs just the copy is skipped.
  if (nlhs > 2) {
    // The core's rows of scores, into MATLAB's column-major l x k.
    mxArray* score_array = mxCreateDoubleMatrix(count, columns, mxREAL);
    double* score_values = mxGetPr(score_array);
    // With 3 samples and 2 columns, sample 1's score in column 1 moves from scores[3] to
    // score_values[4].
    for (std::size_t s = 0; s < count; ++s)
      for (int k = 0; k < columns; ++k) score_values[k * count + s] = scores[s * columns + k];
    plhs[2] = score_array;
  }
  plhs[1] = label_array;
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(plhs[0]) = cross_validation_accuracy(samples, labels.data());
}

void regression_cross_validation_outputs(const solve_context& context, int nlhs, mxArray* plhs[],
                                         const sample_set* samples, const train_options& options,
                                         const fold_split* folds) {
  const std::size_t count = static_cast<std::size_t>(samples->count);
  std::vector<double> values(count);
  const training_request request{
      samples, &options.params, execution_of_threads(options.nr_thread), nullptr, 0,
      nullptr, &context};
  cross_validate_values(request, split_for(request, options.fold_count, folds), values.data());
  const regression_measures measures =
      measure_regression(samples->targets, values.data(), static_cast<long long>(count));
  // The text goes through "%s" so that a percent sign in it could not be taken as a format.
  context.emit(text_channel::result, "%s", cross_validation_measure_lines(measures).c_str());
  // With nlhs 3 this fills slots 2 and 1, with nlhs 0 or 1 none. Each slot gets an array of its
  // own, so no two outputs share one mxArray.
  for (int k = nlhs - 1; k >= 1; --k) {
    plhs[k] = mxCreateDoubleMatrix(count, 1, mxREAL);
    std::copy(values.begin(), values.end(), mxGetPr(plhs[k]));
  }
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(plhs[0]) = measures.mean_squared_error;
}

void cost_search_outputs(const solve_context& context, int nlhs, mxArray* plhs[],
                         const sample_set* samples, const train_options& options,
                         const fold_split* folds) {
  cost_search_settings settings = search_settings(options);
  settings.context = &context;
  settings.folds = folds;
  // Checked before the search, so a refused grid costs no training.
  const std::string problem = cost_grid_problem(samples, &options.params, settings);
  if (!problem.empty()) {
    mexPrintf("Error: %s\n", problem.c_str());
    return;
  }
  const cost_search_result result = search_cost(samples, &options.params, settings);
  // The result itself tells the kind of score: a filled list of mean squared errors means
  // regression. The table and best both follow this one flag.
  const bool regression = !result.mean_squared_errors.empty();
  if (nlhs > 1) {
    const std::size_t rows = result.costs.size();
    const bool nonzeros = !result.nonzero_weights.empty();
    mxArray* table = mxCreateDoubleMatrix(rows, nonzeros ? 3 : 2, mxREAL);
    double* values = mxGetPr(table);
    // Column-major: with 4 costs, row 1 puts its cost at values[1], its score at values[5] and,
    // when there is a third column, its non-zero count at values[9].
    for (std::size_t i = 0; i < rows; ++i) {
      values[i] = result.costs[i];
      values[rows + i] = regression ? result.mean_squared_errors[i] : result.accuracies[i];
      if (nonzeros) values[2 * rows + i] = static_cast<double>(result.nonzero_weights[i]);
    }
    plhs[1] = table;
  }
  plhs[0] = mxCreateDoubleMatrix(1, 2, mxREAL);
  mxGetPr(plhs[0])[0] = result.best_cost;
  mxGetPr(plhs[0])[1] = regression ? result.best_mean_squared_error : result.best_accuracy;
}

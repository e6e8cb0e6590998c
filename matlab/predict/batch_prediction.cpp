// predict_batch: the test matrix, row by row, through the core's prediction
// functions, into predict's three outputs.
//
// Each test row is fitted to the model by the core's rule (row_fit_for, in
// core/prediction_rules.h), in both formats: features above nr_feature are
// dropped and the bias entry goes at nr_feature + 1, where the model keeps
// its bias weight, whatever the test matrix's own feature count.
//
// The rows come straight from the matrix (matlab/data_import.h). In row format
// all of them are built at once, since any row needs a pass over every column;
// with 'col' a block of instances at a time, so that predicting never holds
// more than a block's copy of the test data.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/class_names.h"
#include "core/prediction_batch.h"
#include "core/prediction_rules.h"
#include "core/regression_measures.h"
#include "matlab/class_name_arrays.h"
#include "matlab/data_import.h"
#include "matlab/predict/predict_frontend.h"

void empty_outputs(mxArray* plhs[], int slot_count) {
  for (int s = 0; s < slot_count && s < 3; ++s) plhs[s] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

namespace {

constexpr std::size_t column_block = 16384;  // instances per block with 'col'

// The given labels: an N x 1 column, a 1 x N row, or [] for unlabelled data
// (false in *labelled). Anything else is refused with its message, the length
// tested first.
bool check_labels(const mxArray* given, std::size_t n, bool* labelled) {
  const std::size_t m = mxGetM(given), columns = mxGetN(given);
  *labelled = m != 0 || columns != 0;
  if (!*labelled || (m == 1 && columns == n)) return true;
  if (m != n) {
    mexPrintf("Length of label vector does not match # of instances.\n");
    return false;
  }
  if (columns != 1) {
    mexPrintf("label (1st argument) should be a vector (# of column is 1).\n");
    return false;
  }
  return true;
}

// The given labels as the doubles predict_rows compares, *labelled false for
// []. A names model takes names, each as its code there; a name no class has
// gets NaN, which no prediction equals (the code 0 would equal the label a
// model without classes predicts). A numeric model takes numbers. Names for
// numbers or numbers for names are refused by which the model wants.
bool read_given_labels(const mxArray* given, std::size_t n, const classifier* model, bool* labelled,
                       std::vector<double>* values) {
  const bool names_given = is_name_array(given);
  if (model->class_names == nullptr) {
    if (names_given) {
      mexPrintf(
          "Error: the model has numeric labels: the labels (1st argument) must be numbers, or "
          "[] when unknown, not class names\n");
      return false;
    }
    if (!check_labels(given, n, labelled)) return false;
    values->resize(*labelled ? n : 0);
    read_leading_values(given, values->size(), values->data());
    return true;
  }
  *labelled = names_given || mxGetNumberOfElements(given) > 0;
  if (!names_given && *labelled) {
    mexPrintf(
        "Error: the model has class names (ClassNames): the labels (1st argument) must be a "
        "cellstr or a char matrix of names, or [] when unknown, not numbers\n");
    return false;
  }
  if (!*labelled) return check_labels(given, n, labelled);
  std::vector<std::string> names;
  if (!read_name_labels(given, n, &names)) return false;
  int unknown;
  const std::vector<int> codes = codes_of_names(model, names, &unknown);
  values->resize(n);
  for (std::size_t i = 0; i < n; ++i)
    (*values)[i] = codes[i] != unknown ? codes[i] : std::numeric_limits<double>::quiet_NaN();
  return true;
}

// The names of the predicted codes, as a column of predict's first output.
mxArray* predicted_names(const classifier* model, const std::vector<int>& codes) {
  const names_by_code name_of(model);
  std::vector<const char*> texts(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) texts[i] = name_of(codes[i]).c_str();
  return name_column(texts);
}

// Every instance of the matrix through predict_rows, a block of instances at a
// time with 'col' (all at once otherwise); returns the count predict_rows gives.
template <class result_sink>
std::size_t predict_instances(const solve_context& context, const mxArray* instances,
                              bool column_format, std::size_t n, const classifier* model,
                              batch_predictor& predictor, const double* given,
                              result_sink&& store) {
  const row_fit fit = row_fit_for(model);
  const std::size_t block = column_format ? column_block : std::max<std::size_t>(n, 1);
  instance_rows rows;
  std::size_t correct = 0;
  try {
    for (std::size_t first = 0; first < n; first += block) {
      const std::size_t last = std::min(n, first + block);
      build_instance_rows(instances, column_format, first, last, fit, &rows);
      correct += predict_rows(
          context, predictor, first, last, given,
          [&](std::size_t i) -> const feature_entry* { return rows.rows[i - first]; }, store);
    }
  } catch (...) {
    release_instance_rows(&rows);
    throw;
  }
  release_instance_rows(&rows);
  return correct;
}

// The targets of a regression model, *labelled false for []: real numbers in
// the shapes labels take, each finite (a NaN or infinite target would make
// both measures NaN without saying why). Names have no value to compare with.
bool read_given_targets(const mxArray* given, std::size_t n, bool* labelled,
                        std::vector<double>* values) {
  if (is_name_array(given)) {
    mexPrintf(
        "Error: the model is a regression model: the targets (1st argument) must be real "
        "numbers, or [] when unknown, not class names\n");
    return false;
  }
  if (!check_labels(given, n, labelled)) return false;
  values->resize(*labelled ? n : 0);
  read_leading_values(given, values->size(), values->data());
  for (std::size_t i = 0; i < values->size(); ++i) {
    if (!std::isfinite((*values)[i])) {
      mexPrintf("Error: target %zu (1st argument) is %g: the targets must be finite numbers\n",
                i + 1, (*values)[i]);
      return false;
    }
  }
  return true;
}

// Outputs beyond the slots the host provides are given up, not stored.
void store_outputs(mxArray* plhs[], int slot_count, mxArray* (&outputs)[3]) {
  for (int s = 0; s < 3; ++s) {
    if (s < slot_count)
      plhs[s] = outputs[s];
    else
      mxDestroyArray(outputs[s]);
  }
}

// A regression model's three outputs: the predicted values (N x 1), the
// measures [mean squared error; squared correlation coefficient] against the
// targets (2 x 1, NaN without targets), and the decision values, which for
// its one column are the values again (N x 1), as for every model. The
// measures are printed nowhere: predict prints no accuracy either.
void predict_regression_batch(const solve_context& context, mxArray* plhs[], int slot_count,
                              const mxArray* given, const mxArray* instances,
                              const classifier* model, bool column_format) {
  const std::size_t n = instance_count(instances, column_format);
  bool labelled;
  std::vector<double> targets;
  if (!read_given_targets(given, n, &labelled, &targets)) return empty_outputs(plhs, slot_count);

  batch_predictor predictor(model, batch_scores::none);
  mxArray* values_out = mxCreateDoubleMatrix(n, 1, mxREAL);
  mxArray* scores_out = mxCreateDoubleMatrix(n, 1, mxREAL);
  double* values = mxGetPr(values_out);
  predict_instances(
      context, instances, column_format, n, model, predictor, static_cast<const double*>(nullptr),
      [&](std::size_t i, int, const double*) { values[i] = predictor.predicted_value(); });
  if (n > 0) std::copy(values, values + n, mxGetPr(scores_out));

  mxArray* measures_out = mxCreateDoubleMatrix(2, 1, mxREAL);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const regression_measures measures =
      labelled ? measure_regression(targets.data(), values, static_cast<long long>(n))
               : regression_measures{nan, nan};
  mxGetPr(measures_out)[0] = measures.mean_squared_error;
  mxGetPr(measures_out)[1] = measures.squared_correlation;

  mxArray* outputs[3] = {values_out, measures_out, scores_out};
  store_outputs(plhs, slot_count, outputs);
}

}  // namespace

void predict_batch(const solve_context& context, mxArray* plhs[], int slot_count,
                   const mxArray* prhs[], const classifier* model, int probability,
                   bool column_format) {
  const mxArray* given = prhs[0];
  const mxArray* instances = prhs[1];
  if (!check_two_dimensions(instances)) return empty_outputs(plhs, slot_count);
  if (is_regression_type(model->params.solver_type))
    return predict_regression_batch(context, plhs, slot_count, given, instances, model,
                                    column_format);
  const std::size_t n = instance_count(instances, column_format);

  bool labelled;
  std::vector<double> given_labels;
  if (!read_given_labels(given, n, model, &labelled, &given_labels))
    return empty_outputs(plhs, slot_count);
  const bool named = model->class_names != nullptr;

  batch_predictor predictor(
      model, probability ? batch_scores::probabilities : batch_scores::decision_values);
  const std::size_t scores = static_cast<std::size_t>(predictor.score_count());
  // A names model's labels are made a cell once all are known.
  mxArray* labels_out = mxCreateDoubleMatrix(named ? 0 : n, named ? 0 : 1, mxREAL);
  mxArray* scores_out = mxCreateDoubleMatrix(n, scores, mxREAL);
  double* predicted = mxGetPr(labels_out);
  std::vector<int> codes(named ? n : 0);
  double* score_matrix = mxGetPr(scores_out);
  // Row i of an n-row column-major matrix: element (i, k) at i + k * n.
  auto store = [&](std::size_t i, int label, const double* values) {
    if (named)
      codes[i] = label;
    else
      predicted[i] = label;
    for (std::size_t k = 0; k < scores; ++k) score_matrix[i + k * n] = values[k];
  };
  const std::size_t correct =
      predict_instances(context, instances, column_format, n, model, predictor,
                        labelled ? given_labels.data() : nullptr, store);

  mxArray* accuracy = mxCreateDoubleMatrix(1, 1, mxREAL);
  // NaN without labels, and for n = 0 (0 / 0).
  *mxGetPr(accuracy) =
      labelled ? prediction_accuracy(correct, n) : std::numeric_limits<double>::quiet_NaN();

  if (named) {
    mxDestroyArray(labels_out);
    labels_out = predicted_names(model, codes);
  }

  mxArray* outputs[3] = {labels_out, accuracy, scores_out};
  store_outputs(plhs, slot_count, outputs);
}

// predict_batch: the test matrix, row by row, through the core's prediction
// functions, into predict's three outputs.
//
// The feature limit is the model's nr_feature in both formats. Taking the
// column-format matrix's row count instead would move the bias entry to
// rows + 1 whenever the test data have a different number of features than
// the model, where it meets an ordinary feature's weight (or none): the bias
// weight is the model's row nr_feature + 1.
#include <algorithm>
#include <vector>

#include "core/prediction.h"
#include "matlab/mex_arguments.h"
#include "matlab/predict/predict_frontend.h"

void empty_outputs(mxArray* plhs[], int slot_count) {
  for (int s = 0; s < slot_count && s < 3; ++s) plhs[s] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

void read_test_instance(const mxArray* matrix, std::size_t i, feature_entry* row, int feature_limit,
                        double bias) {
  const double* values = mxGetPr(matrix);
  const mwIndex* ir = mxGetIr(matrix);
  const mwIndex* jc = mxGetJc(matrix);
  const std::size_t limit = static_cast<std::size_t>(feature_limit);
  for (std::size_t k = static_cast<std::size_t>(jc[i]); k < static_cast<std::size_t>(jc[i + 1]);
       ++k) {
    const std::size_t feature_row = static_cast<std::size_t>(ir[k]);
    if (feature_row >= limit) break;  // rows ascend: the rest are beyond the model too
    row->index = static_cast<int>(feature_row) + 1;
    row->value = values[k];
    ++row;
  }
  if (bias >= 0) {
    row->index = feature_limit + 1;
    row->value = bias;
    ++row;
  }
  row->index = -1;
}

namespace {

// The most stored elements of any instance (column) of the working matrix.
std::size_t longest_instance(const mxArray* matrix, std::size_t count) {
  const mwIndex* jc = mxGetJc(matrix);
  std::size_t longest = 0;
  for (std::size_t i = 0; i < count; ++i)
    longest = std::max(longest, static_cast<std::size_t>(jc[i + 1] - jc[i]));
  return longest;
}

}  // namespace

void predict_batch(mxArray* plhs[], int slot_count, const mxArray* prhs[], const classifier* model,
                   int probability, bool column_format) {
  const mxArray* given = prhs[0];
  const mxArray* instances = prhs[1];
  const int nr_class = classifier_nr_class(model);
  const int feature_limit = classifier_nr_feature(model);
  const int columns = weight_columns(nr_class, model->params.solver_type);
  const std::size_t n = column_format ? mxGetN(instances) : mxGetM(instances);

  if (mxGetM(given) != n) {
    mexPrintf("Length of label vector does not match # of instances.\n");
    return empty_outputs(plhs, slot_count);
  }
  if (mxGetN(given) != 1) {
    mexPrintf("label (1st argument) should be a vector (# of column is 1).\n");
    return empty_outputs(plhs, slot_count);
  }
  const mxArray* matrix = column_format ? instances : transposed_copy(instances);
  if (matrix == nullptr) {
    mexPrintf("Error: cannot transpose testing instance matrix\n");
    return empty_outputs(plhs, slot_count);
  }

  std::vector<double> given_labels(n);
  read_leading_values(given, n, given_labels.data());
  const std::size_t scores = static_cast<std::size_t>(probability ? nr_class : columns);
  mxArray* labels_out = mxCreateDoubleMatrix(n, 1, mxREAL);
  mxArray* scores_out = mxCreateDoubleMatrix(n, scores, mxREAL);
  double* predicted = mxGetPr(labels_out);
  double* score_matrix = mxGetPr(scores_out);
  // Room for the longest instance, its bias entry and its end entry, never
  // more than the model's features allow: sizing it by nr_feature alone would
  // let a model struct that claims billions of features (with no classes, and
  // so no weights to show for them) demand gigabytes for a row.
  const std::size_t row_capacity =
      std::min(longest_instance(matrix, n), static_cast<std::size_t>(feature_limit)) + 2;
  std::vector<feature_entry> row(row_capacity);
  std::vector<double> values(static_cast<std::size_t>(nr_class));

  std::size_t correct = 0;
  for (std::size_t i = 0; i < n; ++i) {
    read_test_instance(matrix, i, row.data(), feature_limit, model->bias);
    int label;
    if (probability) {
      label = predict_probabilities(model, row.data(), values.data());
    } else {
      label = predict_label(model, row.data());
      decision_values(model, row.data(), values.data());
    }
    predicted[i] = label;
    // Row i of an n-row column-major matrix: element (i, k) at i + k * n.
    for (std::size_t k = 0; k < scores; ++k) score_matrix[i + k * n] = values[k];
    if (static_cast<double>(label) == given_labels[i]) ++correct;
  }
  mxArray* accuracy = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(accuracy) =
      static_cast<double>(correct) / static_cast<double>(n) * 100;  // NaN for n = 0

  // Outputs beyond the slots the host provides are given up, not stored.
  mxArray* outputs[3] = {labels_out, accuracy, scores_out};
  for (int s = 0; s < 3; ++s) {
    if (s < slot_count)
      plhs[s] = outputs[s];
    else
      mxDestroyArray(outputs[s]);
  }
}

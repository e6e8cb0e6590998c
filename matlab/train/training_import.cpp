// import_training_data: the label vector and the instance matrix of train
// become the core's sample_set (with a regression type, the label vector
// holds the targets: a regression set). The checks run in the order their messages
// have always come (label count, sizes, labels, bias, values; the shape, new
// with full arrays, first; names check their count with themselves, after the
// sizes), all before any row is built; the rows come straight from the matrix
// (matlab/data_import.h).
//
// Ownership: the labels or targets, the row table and the entry storage are malloc'ed
// here and freed by the entry point (release_training_data).
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/class_names.h"
#include "core/training_checks.h"
#include "matlab/class_name_arrays.h"
#include "matlab/data_import.h"
#include "matlab/mex_arguments.h"
#include "matlab/train/train_frontend.h"

namespace {

// The labels' first column, or a 1 x l row: a user's y(:) and y' alike. Only
// the row count of a label array with several rows is compared, so one with
// several columns supplies its first; one with no column has no labels to read.
bool label_count_matches(const mxArray* labels, std::size_t l) {
  const std::size_t m = mxGetM(labels), n = mxGetN(labels);
  return (m == l && (l == 0 || n > 0)) || (m == 1 && n == l);
}

// The core counts instances and features in int; the bias takes feature
// number m + 1, which must fit as well.
bool sizes_fit(std::size_t l, std::size_t m) {
  if (l <= static_cast<std::size_t>(INT_MAX) && m < static_cast<std::size_t>(INT_MAX)) return true;
  mexPrintf(
      "Error: training instance matrix has %zu instances of %zu features; "
      "at most %d instances of %d features are supported\n",
      l, m, INT_MAX, INT_MAX - 1);
  return false;
}

// Labels are class names, so each must be a whole number in the int range: a
// fractional one used to be truncated, which merged -0.5 and 0.5 into one class
// without a word. The file reader refuses them alike.
bool read_labels(const mxArray* label_array, std::size_t l, int* labels) {
  std::vector<double> values(l);
  read_leading_values(label_array, l, values.data());
  for (std::size_t i = 0; i < l; ++i) {
    const double value = values[i];
    if (!truncates_to_int(value)) {
      mexPrintf("Error: label %s of instance %zu is not a number within the 32-bit integer range\n",
                exact_number_text(value).c_str(), i + 1);
      return false;
    }
    if (value != std::trunc(value)) {
      mexPrintf("Error: label %s of instance %zu is not a whole number\n",
                exact_number_text(value).c_str(), i + 1);
      return false;
    }
    labels[i] = static_cast<int>(value);
  }
  return true;
}

// A regression type's targets are taken as they are: any finite real, no
// rounding. NaN or infinity would make every weight NaN; refused with their
// place, as a label out of range is.
bool read_targets(const mxArray* target_array, std::size_t l, double* targets) {
  read_leading_values(target_array, l, targets);
  for (std::size_t i = 0; i < l; ++i) {
    if (std::isfinite(targets[i])) continue;
    mexPrintf("Error: target %s of instance %zu is not a finite number\n",
              exact_number_text(targets[i]).c_str(), i + 1);
    return false;
  }
  return true;
}

// NaN or infinite values make NaN weights at best; the dual solvers then
// spend their whole pass limit. Refused here with their place.
bool values_are_finite(const mxArray* matrix, bool instances_are_columns) {
  value_place place;
  if (!find_non_finite(matrix, instances_are_columns, &place)) return true;
  mexPrintf("Error: instance %zu has the value %g at feature %zu; feature values must be finite\n",
            place.instance, place.value, place.feature);
  return false;
}

// Names become the codes the solvers train on; the table gives the model its
// names once trained.
bool read_named_labels(const mxArray* label_array, std::size_t l, training_data* data) {
  std::vector<std::string> names;
  if (!read_name_labels(label_array, l, &names)) return false;
  data->names = make_class_name_table(names);
  data->named = true;
  encode_class_names(data->names, names, data->set.labels);
  return true;
}

}  // namespace

int import_training_data(const mxArray* label_array, const mxArray* instance_array,
                         const train_options& options, training_data* data) {
  data->set = sample_set{};
  data->entry_storage = nullptr;
  const bool named = is_name_array(label_array);
  // train(X, y): the instance matrix in the labels' place, whose first column
  // would be taken as the labels.
  if (mxIsSparse(label_array)) {
    mexPrintf(
        "Error: the label vector (1st argument) is sparse: train takes a full vector of labels "
        "first and the instance matrix second, train(y, X)\n");
    return -1;
  }
  if (!check_two_dimensions(instance_array)) return -1;
  const bool by_columns = options.column_format;
  const std::size_t l = instance_count(instance_array, by_columns);
  const std::size_t m = feature_count(instance_array, by_columns);

  if (!named && !label_count_matches(label_array, l)) {
    mexPrintf("Length of label vector does not match # of instances.\n");
    return -1;
  }
  const bool regression = is_regression_type(options.params.solver_type);
  if (named && regression) {
    mexPrintf("Error: %s\n", class_names_problem(options).c_str());
    return -1;
  }
  if (!sizes_fit(l, m)) return -1;
  if (regression) {
    data->set.task = task_kind::regression;
    data->set.targets = allocate_array<double>(l);
    if (!read_targets(label_array, l, data->set.targets)) return -1;
  } else {
    data->set.labels = allocate_array<int>(l);
    if (named ? !read_named_labels(label_array, l, data)
              : !read_labels(label_array, l, data->set.labels))
      return -1;
  }
  const std::string problem = training_options_problem(options);
  if (!problem.empty()) {
    mexPrintf("Error: %s\n", problem.c_str());
    return -1;
  }
  if (!values_are_finite(instance_array, by_columns)) return -1;

  instance_rows rows;
  try {
    // Every feature is kept: the fit to the matrix's own m features.
    const row_fit all_features{static_cast<int>(m), options.bias};
    build_instance_rows(instance_array, by_columns, 0, l, all_features, &rows);
  } catch (...) {
    release_instance_rows(&rows);
    throw;
  }
  data->set.rows = rows.rows;
  data->entry_storage = rows.entries;
  data->set.bias = options.bias;
  data->set.count = static_cast<int>(l);
  data->set.feature_count = static_cast<int>(options.bias >= 0 ? m + 1 : m);
  return 0;
}

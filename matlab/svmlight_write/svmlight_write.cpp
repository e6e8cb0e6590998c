// svmlight_write, the SVMlight writer of the core as a MEX function:
//   svmlight_write(filename, labels, instances)
//   svmlight_write(filename, labels, instances, 'col')
//   svmlight_write(filename, targets, instances, ['col',] 'targets')
// labels: a vector of l whole numbers in the int range, or a cellstr of l
// class names, each a token without white space; targets: l finite reals,
// which svmlight_read(..., 'targets') reads back; instances: l-by-n (or
// with 'col' n-by-l) in any form train accepts. Writes the file svmlight_read
// reads back exactly: its labels, and instances equal bit for bit, with n the
// largest column holding a non-zero. A failure raises an error, as
// svmlight_read does, after every C++ resource is released.
#include <cmath>
#include <string>
#include <vector>

#include "core/svmlight_writer.h"
#include "data_import.h"
#include "matlab/class_name_arrays.h"
#include "mex.h"
#include "mex_arguments.h"
#include "raised_failure.h"

namespace {

const char* const usage = "usage: svmlight_write(filename, labels, instances, 'col', 'targets')";

struct write_call {
  instance_rows rows;
  std::vector<int> labels;
  std::vector<std::string> names;  // labels given as a cellstr
  std::vector<double> targets;     // with 'targets'
  ~write_call() { release_instance_rows(&rows); }
};

// Whether array is a real vector of count numbers (any empty one for 0).
bool is_real_vector(const mxArray* array, std::size_t count) {
  const std::size_t rows = mxGetM(array), columns = mxGetN(array);
  const bool empty = count == 0 && mxGetNumberOfElements(array) == 0;
  return is_data_array(array) && !mxIsComplex(array) && (rows == 1 || columns == 1 || empty) &&
         mxGetNumberOfElements(array) == count;
}

// The labels as ints, or the reason they cannot be written.
std::string read_labels(const mxArray* array, std::size_t count, std::vector<int>* labels) {
  if (!is_real_vector(array, count)) {
    return "labels must be a real vector with one label per instance (" + std::to_string(count) +
           ")";
  }
  std::vector<double> values(count);
  if (count > 0) read_leading_values(array, count, values.data());
  labels->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The reader takes whole numbers in the int range only.
    if (!truncates_to_int(values[i]) || values[i] != std::trunc(values[i])) {
      return "label " + exact_number_text(values[i]) + " of instance " + std::to_string(i + 1) +
             " is not a whole number in the int range";
    }
    (*labels)[i] = static_cast<int>(values[i]);
  }
  return "";
}

// The targets of a regression set, or the reason they cannot be written.
std::string read_targets(const mxArray* array, std::size_t count, std::vector<double>* targets) {
  if (!is_real_vector(array, count)) {
    return "targets must be a real vector with one target per instance (" + std::to_string(count) +
           ")";
  }
  targets->resize(count);
  if (count > 0) read_leading_values(array, count, targets->data());
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite((*targets)[i]))  // the reader refuses them
      return "target " + exact_number_text((*targets)[i]) + " of instance " +
             std::to_string(i + 1) + " is not finite: the file could not be read back";
  return "";
}

// A cellstr of names, one per instance, each a token the reader's names mode
// takes back as it is; or the reason it cannot be written.
std::string read_names(const mxArray* array, std::size_t count, std::vector<std::string>* names) {
  const std::size_t rows = mxGetM(array), columns = mxGetN(array);
  const bool empty = count == 0 && mxGetNumberOfElements(array) == 0;
  if ((rows != 1 && columns != 1 && !empty) || mxGetNumberOfElements(array) != count)
    return "labels must be a vector with one label per instance (" + std::to_string(count) + ")";
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    if (!read_cell_characters(mxGetCell(array, i), &name))
      return "label of instance " + std::to_string(i + 1) + " is not a row of characters";
    const std::string problem = svmlight_name_problem(name);
    // A name with a NUL byte is shown up to it, as C text would end there.
    if (!problem.empty())
      return "label '" + name.substr(0, name.find('\0')) + "' of instance " +
             std::to_string(i + 1) + " " + problem + ": the file could not read it back";
    names->push_back(std::move(name));
  }
  return "";
}

// Whether the labels are a cell of char arrays only. Any other cell keeps the
// refusal of non-numeric labels it always had.
bool is_cell_of_text(const mxArray* array) {
  if (!mxIsCell(array)) return false;
  for (std::size_t i = 0; i < mxGetNumberOfElements(array); ++i) {
    const mxArray* cell = mxGetCell(array, i);
    if (cell == nullptr || !mxIsChar(cell)) return false;
  }
  return true;
}

// Writes the file, or returns the reason it cannot.
std::string write(int nlhs, int nrhs, const mxArray* prhs[]) {
  if (nlhs > 0 || nrhs < 3 || nrhs > 5 || !mxIsChar(prhs[0])) return usage;
  bool columns = false, targets = false;
  // The words after the instances: 'col' (4th only), then 'targets' (last only).
  for (int k = 3; k < nrhs; ++k) {
    char* text = mxIsChar(prhs[k]) ? mxArrayToString(prhs[k]) : nullptr;
    const std::string word = text != nullptr ? text : "";
    const bool known = text != nullptr;
    if (text != nullptr) mxFree(text);
    if (known && k == 3 && is_column_word(word))
      columns = true;
    else if (known && k == nrhs - 1 && word == "targets")
      targets = true;
    else
      return usage;
  }
  const mxArray* matrix = prhs[2];
  if (!is_data_array(matrix) || mxIsComplex(matrix) || mxGetNumberOfDimensions(matrix) != 2) {
    return "instances must be a real matrix (sparse or full, numeric or logical)";
  }
  const std::size_t count = instance_count(matrix, columns);
  const std::size_t features = feature_count(matrix, columns);
  if (features > 2147483647u) return "instances have more than 2147483647 features";
  if (count > 2147483647u) return "instances are more than 2147483647";
  write_call call;
  const bool named = !targets && is_cell_of_text(prhs[1]);
  std::string reason = targets ? read_targets(prhs[1], count, &call.targets)
                       : named ? read_names(prhs[1], count, &call.names)
                               : read_labels(prhs[1], count, &call.labels);
  if (!reason.empty()) return reason;
  if (named) call.labels.assign(count, 0);
  value_place place;
  if (find_non_finite(matrix, columns, &place)) {
    return "value " + exact_number_text(place.value) + " of instance " +
           std::to_string(place.instance) + ", feature " + std::to_string(place.feature) +
           " is not finite: the file could not be read back";
  }

  char* name = mxArrayToString(prhs[0]);
  if (name == nullptr) return "the file name must be a character array";
  const std::string file = name;
  mxFree(name);
  build_instance_rows(matrix, columns, 0, count, row_fit{static_cast<int>(features), -1},
                      &call.rows);
  sample_set samples{static_cast<int>(count), static_cast<int>(features), call.labels.data(),
                     call.rows.rows, -1};
  if (targets) {
    samples.labels = nullptr;
    samples.targets = call.targets.data();
    samples.task = task_kind::regression;
  }
  std::string error;
  if (!write_svmlight_file(file.c_str(), samples, &error, named ? &call.names : nullptr))
    return error;
  return "";
}

}  // namespace

void mexFunction(int nlhs, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
  run_raising("kelp:svmlight_write", [&] { return write(nlhs, nrhs, prhs); });
}

#include "matlab/model_struct.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_names.h"
#include "core/memory_check.h"
#include "matlab/class_name_arrays.h"
#include "matlab/mex_arguments.h"

namespace {

const char* field_names[] = {"Parameters", "nr_class", "nr_feature", "bias",
                             "Label",      "w",        "ClassNames", "Sigmoid"};
const int field_count = 6;  // the classic fields; a names model adds ClassNames
const char* const names_field = field_names[field_count];
// A calibrated model's sigmoids, after the six (and ClassNames).
const char* const sigmoid_field = field_names[field_count + 1];

mxArray* double_scalar(double value) {
  mxArray* array = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(array) = value;
  return array;
}

// Fields are used as plain real double arrays.
bool is_real_full_double(const mxArray* field) {
  return field != nullptr && mxIsDouble(field) && !mxIsSparse(field) && !mxIsComplex(field);
}

// Not mxGetM * mxGetN: Octave's mxGetN caches the array's dimensions in a
// block it never frees, 16 bytes lost on every predict call.
std::size_t element_count(const mxArray* field) { return mxGetNumberOfElements(field); }

// The position of the field named name, or -1.
int field_named(const mxArray* model_struct, const char* name) {
  const int fields = mxGetNumberOfFields(model_struct);
  for (int p = 0; p < fields; ++p) {
    const char* field = mxGetFieldNameByNumber(model_struct, p);
    if (field != nullptr && std::strcmp(field, name) == 0) return p;
  }
  return -1;
}

// The position of each of the six fields: by name when the struct has exactly
// the six names train writes (and ClassNames and Sigmoid, when it has those
// fields), in any order (orderfields sorts them, putting ClassNames first and
// Sigmoid among the six; a struct built by hand may list them in its own
// order); otherwise by position, so that renamed fields in train's order keep
// working.
void locate_fields(const mxArray* model_struct, int position[field_count]) {
  for (int f = 0; f < field_count; ++f) position[f] = f;
  const int names_at = field_named(model_struct, names_field);
  const int sigmoid_at = field_named(model_struct, sigmoid_field);
  const int fields = mxGetNumberOfFields(model_struct);
  if (fields != field_count + (names_at >= 0 ? 1 : 0) + (sigmoid_at >= 0 ? 1 : 0)) return;
  int by_name[field_count];
  bool seen[field_count] = {};
  for (int p = 0; p < fields; ++p) {
    if (p == names_at || p == sigmoid_at) continue;
    const char* name = mxGetFieldNameByNumber(model_struct, p);
    int f = 0;
    while (f < field_count && (name == nullptr || std::strcmp(name, field_names[f]) != 0)) ++f;
    if (f == field_count || seen[f]) return;
    seen[f] = true;
    by_name[f] = p;
  }
  for (int f = 0; f < field_count; ++f) position[f] = by_name[f];
}

// A 1x1 field's value, as train writes it. A longer field used to give its
// first element, and an int field the truncation of a fraction: a struct
// edited by hand predicted with what it did not say.
bool read_scalar(const mxArray* field, double* value) {
  if (!is_real_full_double(field) || element_count(field) != 1) return false;
  *value = mxGetPr(field)[0];
  return true;
}

bool is_whole_int(double number) {
  return truncates_to_int(number) && number == std::trunc(number);
}

bool read_int(const mxArray* field, int* value) {
  double number;
  if (!read_scalar(field, &number) || !is_whole_int(number)) return false;
  *value = static_cast<int>(number);
  return true;
}

// rows x columns as train makes it; mxGetM and the element count only (see
// element_count). A transposed w of several classes used to be read in the
// wrong order: every weight in another class's place.
bool has_shape(const mxArray* field, std::size_t rows, std::size_t columns) {
  return mxGetM(field) == rows && element_count(field) == rows * columns;
}

// The names of a names model, checked as train writes them: nr_class x 1
// (any empty cell without classes), every element a name.
const char* read_class_names(const mxArray* field, int nr_class, std::vector<std::string>* names) {
  const std::size_t classes = static_cast<std::size_t>(nr_class);
  if (field == nullptr || !mxIsCell(field) ||
      !(has_shape(field, classes, 1) || (classes == 0 && element_count(field) == 0)))
    return "field ClassNames must be a nr_class x 1 cell of class names";
  names->resize(classes);
  for (std::size_t k = 0; k < classes; ++k)
    if (!read_cell_name(mxGetCell(field, k), &(*names)[k]).empty())
      return "field ClassNames must hold class names: rows of characters without a line break "
             "or a NUL character";
  return nullptr;
}

// The range named from the table, so that a new type needs no edit here; the
// types run from 0 without gaps.
const char* unknown_type_message() {
  static const std::string message =
      "field 1 (Parameters) must be a real double solver type from 0 to " +
      std::to_string(solver_kinds[solver_kind_count - 1].type);
  return message.c_str();
}

}  // namespace

const char* classifier_to_struct(mxArray* plhs[], const classifier* model) {
  const int columns = weight_columns(model->nr_class, model->params.solver_type);
  const int n = weight_rows(model->nr_feature, model->bias);
  // The struct's copy lives beside the classifier's weights until the call ends.
  require_memory(2.0 * columns * n * sizeof(double),
                 "the weights of " + std::to_string(model->nr_feature) +
                     " features and their copy for the model struct");

  mxArray* labels;
  if (model->label != nullptr) {
    labels = mxCreateDoubleMatrix(static_cast<mwSize>(model->nr_class), 1, mxREAL);
    double* out = mxGetPr(labels);
    for (int k = 0; k < model->nr_class; ++k) out[k] = model->label[k];
  } else {
    labels = mxCreateDoubleMatrix(0, 0, mxREAL);
  }

  mxArray* weights =
      mxCreateDoubleMatrix(static_cast<mwSize>(columns), static_cast<mwSize>(n), mxREAL);
  const std::size_t weight_count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(n);
  if (weight_count > 0) std::memcpy(mxGetPr(weights), model->w, weight_count * sizeof(double));

  // The field matrices go into the struct directly: a duplicate of each would
  // only double the memory until the call ends.
  // A regression model has no classes to count: nr_class is [] like Label.
  mxArray* fields[field_count + 2] = {double_scalar(model->params.solver_type),
                                      is_regression_type(model->params.solver_type)
                                          ? mxCreateDoubleMatrix(0, 0, mxREAL)
                                          : double_scalar(model->nr_class),
                                      double_scalar(model->nr_feature),
                                      double_scalar(model->bias),
                                      labels,
                                      weights,
                                      nullptr,
                                      nullptr};
  const char* names[field_count + 2];
  std::copy(field_names, field_names + field_count, names);
  int count = field_count;
  if (model->class_names != nullptr) {
    std::vector<const char*> class_names(model->class_names, model->class_names + model->nr_class);
    names[count] = names_field;
    fields[count++] = name_column(class_names);
  }
  if (model->sigmoid != nullptr) {
    // 2 x columns in column-major order is the record's own layout: A then B per column.
    mxArray* sigmoid = mxCreateDoubleMatrix(2, static_cast<mwSize>(columns), mxREAL);
    std::memcpy(mxGetPr(sigmoid), model->sigmoid,
                2 * static_cast<std::size_t>(columns) * sizeof(double));
    names[count] = sigmoid_field;
    fields[count++] = sigmoid;
  }
  mxArray* result = mxCreateStructMatrix(1, 1, count, names);
  for (int f = 0; f < count; ++f) mxSetField(result, 0, names[f], fields[f]);
  plhs[0] = result;
  return nullptr;
}

const char* struct_to_classifier(classifier* model, const mxArray* model_struct) {
  *model = classifier{};  // no arrays yet: releasable on every early return

  if (element_count(model_struct) < 1) return "the model struct array is empty";
  if (mxGetNumberOfFields(model_struct) < field_count)
    return "the model struct must have 6 fields (Parameters, nr_class, nr_feature, bias, Label, w)";
  int position[field_count];
  locate_fields(model_struct, position);
  const mxArray* fields[field_count];
  for (int f = 0; f < field_count; ++f)
    fields[f] = mxGetFieldByNumber(model_struct, 0, position[f]);

  int solver_type;
  if (!read_int(fields[0], &solver_type) || find_solver_kind(solver_type) == nullptr)
    return unknown_type_message();
  const bool regression = is_regression_type(solver_type);
  // train makes a model without classes from data without instances; it
  // predicts the label 0, so it reads back like any other model. A regression
  // model has nr_class and Label empty; classes there, or a class count
  // missing for a classification type, would be a model of the other kind.
  if (regression && !(is_real_full_double(fields[1]) && element_count(fields[1]) == 0))
    return "field 2 (nr_class) must be empty ([]) for a regression solver type";
  if (!regression && (!read_int(fields[1], &model->nr_class) || model->nr_class < 0))
    return "field 2 (nr_class) must be a real double class count of at least 0";
  // The weight matrix has nr_feature + 1 rows with a bias, so that must fit an int too.
  if (!read_int(fields[2], &model->nr_feature) || model->nr_feature < 0 ||
      model->nr_feature == INT32_MAX)
    return "field 3 (nr_feature) must be a real double feature count from 0 to 2147483646";
  if (!read_scalar(fields[3], &model->bias)) return "field 4 (bias) must be a real double scalar";
  model->params.solver_type = solver_type;

  const std::size_t classes = static_cast<std::size_t>(model->nr_class);
  const mxArray* labels = fields[4];
  if (regression && !(is_real_full_double(labels) && element_count(labels) == 0))
    return "field 5 (Label) must be empty ([]) for a regression solver type";
  // Without classes train gives a 0x0 Label.
  if (!is_real_full_double(labels) ||
      !(has_shape(labels, classes, 1) || (classes == 0 && element_count(labels) == 0)))
    return "field 5 (Label) must be a real double nr_class x 1 column";
  const double* label_values = mxGetPr(labels);
  for (std::size_t k = 0; k < classes; ++k)
    if (!is_whole_int(label_values[k]))
      return "field 5 (Label) must hold whole-number labels that fit 32-bit integers";

  // Both factors are below 2^31, so the product cannot overflow a 64-bit size.
  const std::size_t columns =
      static_cast<std::size_t>(weight_columns(model->nr_class, solver_type));
  const std::size_t rows = static_cast<std::size_t>(weight_rows(model->nr_feature, model->bias));
  const std::size_t weight_count = columns * rows;
  const mxArray* weights = fields[5];
  // Without weights (no classes, or no features and no bias) nothing can be
  // misread: any empty w will do.
  if (!is_real_full_double(weights) ||
      !(weight_count == 0 ? element_count(weights) == 0 : has_shape(weights, columns, rows)))
    return "field 6 (w) must be a real double weight_columns x n matrix (n: nr_feature, and 1 "
           "more with a bias)";
  // The copy lives beside the struct's own weights while the call predicts.
  require_memory(2.0 * weight_count * sizeof(double),
                 "the weights of " + std::to_string(model->nr_feature) +
                     " features and their copy for prediction");

  const int sigmoid_at = field_named(model_struct, sigmoid_field);
  const int names_at = field_named(model_struct, names_field);
  // Names or sigmoids belong to classes, which a regression model has none of:
  // its -b 1 would give probabilities of no class.
  if (regression && names_at >= 0)
    return "field ClassNames must be absent for a regression solver type (it has no classes)";
  if (regression && sigmoid_at >= 0)
    return "field Sigmoid must be absent for a regression solver type (it has no classes)";
  const mxArray* sigmoid =
      sigmoid_at >= 0 ? mxGetFieldByNumber(model_struct, 0, sigmoid_at) : nullptr;
  // A Sigmoid of another shape would pair a column with another class's sigmoid.
  if (sigmoid_at >= 0 && (!is_real_full_double(sigmoid) || !has_shape(sigmoid, 2, columns)))
    return "field Sigmoid must be a real double 2 x weight_columns matrix (A and B of each "
           "column's sigmoid)";
  std::vector<std::string> names;
  if (names_at >= 0) {
    const char* fault =
        read_class_names(mxGetFieldByNumber(model_struct, 0, names_at), model->nr_class, &names);
    if (fault != nullptr) return fault;
  }

  // A regression model has no label array, as training makes it.
  if (!regression) model->label = allocate_array<int>(classes);
  for (std::size_t k = 0; k < classes; ++k) model->label[k] = static_cast<int>(label_values[k]);
  model->w = allocate_array<double>(weight_count);
  if (weight_count > 0) std::memcpy(model->w, mxGetPr(weights), weight_count * sizeof(double));
  if (sigmoid != nullptr) {
    model->sigmoid = allocate_array<double>(2 * columns);
    std::memcpy(model->sigmoid, mxGetPr(sigmoid), 2 * columns * sizeof(double));
  }
  if (names_at >= 0) set_class_names(model, names);
  return nullptr;
}

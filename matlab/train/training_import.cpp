// import_training_data: the label vector and the sparse instance matrix of
// train become the core's sample_set.
//
// Ownership: the labels, the row table and the entry storage are malloc'ed
// here and freed by the entry point (release_training_data). In row format the
// transpose is a temporary of the call, freed by the host when the call ends.
//
// The working matrix has one instance per column, so column i of its
// compressed columns is row i of the set, already in ascending feature order.
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "matlab/mex_arguments.h"
#include "matlab/train/train_frontend.h"

int import_training_data(const mxArray* label_array, const mxArray* instance_array,
                         const train_options& options, training_data* data) {
  data->set = sample_set{};
  data->entry_storage = nullptr;

  const mxArray* matrix = instance_array;
  if (!options.column_format) {
    matrix = transposed_copy(instance_array);
    if (matrix == nullptr) {
      mexPrintf("Error: cannot transpose training instance matrix\n");
      return -1;
    }
  }

  const std::size_t l = mxGetN(matrix);
  const std::size_t m = mxGetM(matrix);
  // Only the row count is compared, so a label array with several columns
  // supplies its first column. One with no column at all has no labels to read.
  if (mxGetM(label_array) != l || (l > 0 && mxGetN(label_array) == 0)) {
    mexPrintf("Length of label vector does not match # of instances.\n");
    return -1;
  }
  // The core counts instances and features in int; the bias takes feature
  // number m + 1, which must fit as well.
  if (l > static_cast<std::size_t>(INT_MAX) || m >= static_cast<std::size_t>(INT_MAX)) {
    mexPrintf(
        "Error: training instance matrix has %zu instances of %zu features; "
        "at most %d instances of %d features are supported\n",
        l, m, INT_MAX, INT_MAX - 1);
    return -1;
  }

  const double* label_values = mxGetPr(label_array);
  std::vector<double> sparse_labels;
  if (mxIsSparse(label_array)) {
    sparse_labels.resize(l);
    read_leading_values(label_array, l, sparse_labels.data());
    label_values = sparse_labels.data();
  }
  for (std::size_t i = 0; i < l; ++i)
    if (!truncates_to_int(label_values[i])) {
      mexPrintf("Error: label %g of instance %zu is not a number within the 32-bit integer range\n",
                label_values[i], i + 1);
      return -1;
    }

  const double* values = mxGetPr(matrix);
  const mwIndex* ir = mxGetIr(matrix);
  const mwIndex* jc = mxGetJc(matrix);
  // Sized from the stored elements themselves (the capacity is at least as
  // large): each row adds its bias entry and its end entry.
  const std::size_t stored = static_cast<std::size_t>(jc[l]);
  if (stored > SIZE_MAX - 2 * l) throw std::bad_alloc();
  const bool with_bias = options.bias >= 0;
  if (!bias_is_usable(options.bias)) {
    mexPrintf("Error: bias %g is not a finite number\n", options.bias);
    return -1;
  }

  data->set.labels = allocate_array<int>(l);
  data->set.rows = allocate_array<feature_entry*>(l);
  data->entry_storage = allocate_array<feature_entry>(stored + 2 * l);
  data->set.bias = options.bias;

  feature_entry* next = data->entry_storage;
  for (std::size_t i = 0; i < l; ++i) {
    data->set.rows[i] = next;
    data->set.labels[i] = static_cast<int>(label_values[i]);  // truncated toward zero
    for (std::size_t k = static_cast<std::size_t>(jc[i]); k < static_cast<std::size_t>(jc[i + 1]);
         ++k) {
      // NaN or infinite values make NaN weights at best; the dual solvers
      // then spend their whole pass limit. Refused here with their place.
      if (!std::isfinite(values[k])) {
        mexPrintf(
            "Error: instance %zu has the value %g at feature %zu; feature values must be finite\n",
            i + 1, values[k], static_cast<std::size_t>(ir[k]) + 1);
        return -1;
      }
      next->index = static_cast<int>(ir[k]) + 1;
      next->value = values[k];
      ++next;
    }
    if (with_bias) {
      next->index = static_cast<int>(m) + 1;
      next->value = options.bias;
      ++next;
    }
    next->index = -1;
    ++next;
  }
  data->set.count = static_cast<int>(l);
  data->set.feature_count = static_cast<int>(with_bias ? m + 1 : m);
  return 0;
}

#include "matlab/data_import.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

// Calls visit with the array's values in their own element type.
template <class visitor>
void visit_values(const mxArray* array, visitor&& visit) {
  const void* data = mxGetData(array);
  switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS:
      return visit(static_cast<const double*>(data));
    case mxSINGLE_CLASS:
      return visit(static_cast<const float*>(data));
    case mxLOGICAL_CLASS:
      return visit(static_cast<const mxLogical*>(data));
    case mxINT8_CLASS:
      return visit(static_cast<const std::int8_t*>(data));
    case mxUINT8_CLASS:
      return visit(static_cast<const std::uint8_t*>(data));
    case mxINT16_CLASS:
      return visit(static_cast<const std::int16_t*>(data));
    case mxUINT16_CLASS:
      return visit(static_cast<const std::uint16_t*>(data));
    case mxINT32_CLASS:
      return visit(static_cast<const std::int32_t*>(data));
    case mxUINT32_CLASS:
      return visit(static_cast<const std::uint32_t*>(data));
    case mxINT64_CLASS:
      return visit(static_cast<const std::int64_t*>(data));
    case mxUINT64_CLASS:
      return visit(static_cast<const std::uint64_t*>(data));
    default:
      // The entry points let only is_data_array arrays through.
      throw std::logic_error("data array of an unsupported class");
  }
}

// The matrix's layout, fetched once.
struct storage {
  std::size_t m, n;
  const mwIndex* ir;  // sparse only
  const mwIndex* jc;

  explicit storage(const mxArray* matrix)
      : m(mxGetM(matrix)),
        n(mxGetN(matrix)),
        ir(mxIsSparse(matrix) ? mxGetIr(matrix) : nullptr),
        jc(mxIsSparse(matrix) ? mxGetJc(matrix) : nullptr) {}
};

// Calls take(row, value) for the elements of column j that the fit keeps
// (0-based row r is feature r + 1 in column format), by ascending row: every
// stored element of a sparse matrix, the non-zeros of a full one. Row format
// keeps whole columns, hence keep_all.
template <class T, class action>
inline void for_each_in_column(const storage& s, const T* values, std::size_t j, const row_fit* fit,
                               action&& take) {
  if (s.jc != nullptr) {
    const std::size_t end = static_cast<std::size_t>(s.jc[j + 1]);
    for (std::size_t k = static_cast<std::size_t>(s.jc[j]); k < end; ++k) {
      const std::size_t row = static_cast<std::size_t>(s.ir[k]);
      // Rows ascend: once one is refused, the rest are beyond the model too.
      if (fit != nullptr && !row_fit_keeps(*fit, static_cast<long long>(row) + 1)) break;
      take(row, values[k]);
    }
  } else {
    const T* column = values + j * s.m;
    for (std::size_t i = 0; i < s.m; ++i) {
      if (fit != nullptr && !row_fit_keeps(*fit, static_cast<long long>(i) + 1)) break;
      if (column[i] != 0) take(i, column[i]);
    }
  }
}
constexpr const row_fit* keep_all = nullptr;

// Lays the rows out back to back from their entry counts: rows[i] is where
// row i starts; counts[i] becomes its offset in the block.
void lay_out_rows(std::vector<std::size_t>& counts, const row_fit& fit, instance_rows* out) {
  const std::size_t closing = fit.bias >= 0 ? 2 : 1;
  std::size_t total = 0;
  for (std::size_t& count : counts) {
    const std::size_t start = total;
    total += count + closing;
    count = start;
  }
  out->count = counts.size();
  out->rows = allocate_array<feature_entry*>(counts.size());
  out->entries = allocate_array<feature_entry>(total);
  for (std::size_t i = 0; i < counts.size(); ++i) out->rows[i] = out->entries + counts[i];
}

template <class T>
void build_row_format(const storage& s, const T* values, const row_fit& fit, instance_rows* out) {
  // Column j holds feature j + 1 of every instance: a column the fit does not
  // keep holds nothing the rows keep, and neither do the columns after it.
  std::size_t columns = 0;
  while (columns < s.n && row_fit_keeps(fit, static_cast<long long>(columns) + 1)) ++columns;
  std::vector<std::size_t> cursor(s.m, 0);
  for (std::size_t j = 0; j < columns; ++j)
    for_each_in_column(s, values, j, keep_all, [&](std::size_t row, T) { ++cursor[row]; });
  lay_out_rows(cursor, fit, out);
  feature_entry* entries = out->entries;
  for (std::size_t j = 0; j < columns; ++j) {
    const int index = static_cast<int>(j) + 1;
    for_each_in_column(s, values, j, keep_all, [&](std::size_t row, T value) {
      feature_entry& entry = entries[cursor[row]++];
      entry.index = index;
      entry.value = static_cast<double>(value);
    });
  }
  for (std::size_t i = 0; i < s.m; ++i) end_fitted_row(fit, entries + cursor[i]);
}

template <class T>
void build_column_format(const storage& s, const T* values, std::size_t first, std::size_t last,
                         const row_fit& fit, instance_rows* out) {
  std::vector<std::size_t> counts(last - first, 0);
  for (std::size_t i = first; i < last; ++i)
    for_each_in_column(s, values, i, &fit, [&](std::size_t, T) { ++counts[i - first]; });
  lay_out_rows(counts, fit, out);
  for (std::size_t i = first; i < last; ++i) {
    feature_entry* next = out->rows[i - first];
    for_each_in_column(s, values, i, &fit, [&](std::size_t row, T value) {
      next->index = static_cast<int>(row) + 1;
      next->value = static_cast<double>(value);
      ++next;
    });
    end_fitted_row(fit, next);
  }
}

template <class T>
bool is_finite_value(T value) {
  if constexpr (std::is_floating_point_v<T>)
    return std::isfinite(value);
  else
    return true;
}

}  // namespace

bool is_data_array(const mxArray* array) { return mxIsNumeric(array) || mxIsLogical(array); }

bool check_two_dimensions(const mxArray* instances) {
  const std::size_t dimensions = static_cast<std::size_t>(mxGetNumberOfDimensions(instances));
  if (dimensions == 2) return true;
  mexPrintf("Error: the instance matrix must have two dimensions, not %zu\n", dimensions);
  return false;
}

std::size_t instance_count(const mxArray* matrix, bool instances_are_columns) {
  return instances_are_columns ? mxGetN(matrix) : mxGetM(matrix);
}

std::size_t feature_count(const mxArray* matrix, bool instances_are_columns) {
  return instances_are_columns ? mxGetM(matrix) : mxGetN(matrix);
}

void release_instance_rows(instance_rows* rows) {
  std::free(rows->rows);
  std::free(rows->entries);
  *rows = instance_rows{};
}

void build_instance_rows(const mxArray* matrix, bool instances_are_columns, std::size_t first,
                         std::size_t last, const row_fit& fit, instance_rows* out) {
  release_instance_rows(out);
  const storage s(matrix);
  assert(last <= instance_count(matrix, instances_are_columns) && first <= last);
  assert(instances_are_columns || (first == 0 && last == s.m));
  visit_values(matrix, [&](const auto* values) {
    if (instances_are_columns)
      build_column_format(s, values, first, last, fit, out);
    else
      build_row_format(s, values, fit, out);
  });
}

bool find_non_finite(const mxArray* matrix, bool instances_are_columns, value_place* found) {
  const storage s(matrix);
  bool any = false;
  visit_values(matrix, [&](const auto* values) {
    for (std::size_t j = 0; j < s.n; ++j) {
      bool in_column = false;  // only the first of a column can come first
      for_each_in_column(s, values, j, keep_all, [&](std::size_t row, auto value) {
        if (in_column || is_finite_value(value)) return;
        in_column = true;
        // By columns the instance is j and the first one found wins; by rows
        // the lowest instance (row) wins, and among equal rows the lowest
        // column, which is met first.
        const std::size_t instance = instances_are_columns ? j : row;
        if (any && found->instance <= instance + 1) return;
        any = true;
        *found = {instance + 1, (instances_are_columns ? row : j) + 1, static_cast<double>(value)};
      });
      if (any && instances_are_columns) return;
    }
  });
  return any;
}

void read_leading_values(const mxArray* array, std::size_t count, double* out) {
  const storage s(array);
  std::fill(out, out + count, 0.0);
  visit_values(array, [&](const auto* values) {
    if (s.jc == nullptr) {
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(values[i]);
      return;
    }
    // Position p in storage order is row p % m of column p / m.
    for (std::size_t j = 0; s.m > 0 && j * s.m < count && j < s.n; ++j)
      for (std::size_t k = static_cast<std::size_t>(s.jc[j]);
           k < static_cast<std::size_t>(s.jc[j + 1]); ++k) {
        const std::size_t position = j * s.m + static_cast<std::size_t>(s.ir[k]);
        if (position < count) out[position] = static_cast<double>(values[k]);
      }
  });
}

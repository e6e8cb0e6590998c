// The data arguments of train and predict, read straight from the host's
// storage: the instance matrix as the core's sparse rows, the label vector as
// doubles. Shared by both modules; nothing here calls into the host or copies
// a host array.
//
// FORMS. A sparse matrix of class double or logical, or a full matrix of class
// double, single, logical or any integer class (what sparse(X), single(X),
// X > 0 or int32(X) give a user). Values become doubles as double(X) makes
// them. A full matrix is read as sparse(X) would hold it: its zeros are
// skipped, and nothing of its full size is allocated. The stored elements of a
// sparse matrix are all carried over, stored zeros included, as the host's
// transpose used to keep them. Complex arrays pass is_data_array (they are
// numeric); the callers refuse them before reading.
//
// ROWS FROM COMPRESSED COLUMNS. With one instance per row (row format) the
// rows are the matrix's rows, which compressed columns do not keep together. A
// first pass over the row indices counts each instance's entries; the rows are
// laid out back to back from these counts, and a second pass walks the columns
// in ascending order and appends each element to its instance's row, so every
// row comes out in ascending feature order, entry for entry as the columns of
// the transpose. With one instance per column ('col') the counts are the
// column lengths and each row is its column copied. Both passes read the
// matrix in storage order; the only scratch is one offset per instance.
#pragma once

#include <cstddef>

#include "core/prediction_rules.h"
#include "mex.h"
#include "solvers/records.h"

// A real numeric (double, single, integer) or logical array, full or sparse.
bool is_data_array(const mxArray* array);

// False, after printing why, for an instance array of more than two
// dimensions: the host reports an m x n x p array as m x (n p), which would be
// read as a matrix of n p columns without a word.
bool check_two_dimensions(const mxArray* instances);

// Instances and features of the matrix: rows and columns in row format,
// columns and rows with instances_are_columns.
std::size_t instance_count(const mxArray* matrix, bool instances_are_columns);
std::size_t feature_count(const mxArray* matrix, bool instances_are_columns);

// What each row holds is the core's fitting rule (core/prediction_rules.h):
// the features the row_fit keeps, then its bias entry, then the end entry.
// train fits every row to all of its features, {features, bias}; predict to
// the model, row_fit_for(model).

// rows[i] points into entries, where the rows lie back to back. Both blocks
// are malloc'ed (allocate_array) and belong to whoever holds the record;
// release_instance_rows frees them.
struct instance_rows {
  feature_entry** rows = nullptr;
  feature_entry* entries = nullptr;
  std::size_t count = 0;
};
void release_instance_rows(instance_rows* rows);

// Builds the rows of instances first .. last - 1 into out (released first).
// Row format reads every column for any range, so it takes only the whole
// range; with instances_are_columns any range costs only its own columns.
// Throws std::bad_alloc when memory runs out (out is then releasable).
void build_instance_rows(const mxArray* matrix, bool instances_are_columns, std::size_t first,
                         std::size_t last, const row_fit& fit, instance_rows* out);

// The first NaN or infinite value in instance order (then feature order), as
// the rows would meet it: false when every value is finite.
struct value_place {
  std::size_t instance, feature;  // from 1, as the user counts
  double value;
};
bool find_non_finite(const mxArray* matrix, bool instances_are_columns, value_place* found);

// The first count values of the array in storage order (its first column when
// it has count rows, its first row when it is a 1 x count row), for every
// accepted class, full or sparse: a sparse array stores only its non-zeros, so
// its values cannot be read by position.
void read_leading_values(const mxArray* array, std::size_t count, double* out);

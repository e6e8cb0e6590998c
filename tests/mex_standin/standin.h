// The test side of the extension-interface stand-in: building arguments,
// running a mexFunction as the host would, and reading results back.
//
// The host model: an array created while a call runs and not stored in an
// output slot (or inside a struct that is) is a temporary, freed when the call
// ends. mxMalloc blocks are not freed for the module, so a forgotten mxFree
// shows in live_blocks(). Misuse that would corrupt a real host (writing past
// the output slots, reading a field beyond the field count, destroying an array
// twice) is reported as a test failure.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"

namespace standin {

struct array_deleter {
  void operator()(mxArray* array) const;
};
using array_ptr = std::unique_ptr<mxArray, array_deleter>;

using mex_function = void (*)(int, mxArray*[], int, const mxArray*[]);

struct call_result {
  std::vector<array_ptr> outputs;  // one per slot the host provided; null when unset
  std::string printed;             // everything mexPrintf wrote during the call
  const mxArray* output(std::size_t slot) const { return outputs.at(slot).get(); }
};

// Runs fn with max(nlhs, 1) output slots, then frees the call's temporaries.
call_result call(mex_function fn, int nlhs, const std::vector<const mxArray*>& args);

// Marks a stretch in which front-end functions are called directly: arrays
// created meanwhile are temporaries, freed when the scope ends.
class call_scope {
 public:
  call_scope();
  ~call_scope();
  call_scope(const call_scope&) = delete;
  call_scope& operator=(const call_scope&) = delete;
};

// Takes an array made inside a call scope out of the temporaries, as storing
// it in an output slot does: the test owns it from then on.
array_ptr keep(mxArray* output);

// Text printed with mexPrintf since the last clear (a call clears it first).
std::string printed_text();
void clear_printed();

// When set, mexCallMATLAB("transpose") returns 1 and creates nothing.
void set_transpose_fails(bool fails);
int transpose_count();  // successful transposes since the start

// The nth mxCreateDoubleMatrix from now on (1: the next) throws std::bad_alloc,
// as any allocation of a call may; 0 turns this off.
void throw_at_create(int nth);

// Misuse that is otherwise a test failure (a field read beyond the struct, an
// output not made by the call) aborts instead: for the fuzzers, which have no
// test to fail.
void abort_on_misuse(bool aborts);

std::size_t live_arrays();
std::size_t live_blocks();

// Builders. Values of full matrices are given in column-major order.
array_ptr full(std::size_t m, std::size_t n, const std::vector<double>& column_major);
array_ptr column(const std::vector<double>& values);      // N x 1
array_ptr row_vector(const std::vector<double>& values);  // 1 x N
array_ptr scalar(double value);
array_ptr complex_scalar(double real, double imaginary);

struct stored_element {
  std::size_t row, col;
  double value;
};
// Any order of elements; extra_capacity adds unused room to nzmax.
array_ptr sparse(std::size_t m, std::size_t n, const std::vector<stored_element>& elements,
                 std::size_t extra_capacity = 0);
// From dense rows (m = rows.size()); zeros are not stored.
array_ptr sparse_from_rows(const std::vector<std::vector<double>>& rows);

array_ptr text(const std::string& characters);  // 1 x N
array_ptr char_matrix(std::size_t m, std::size_t n, const std::string& column_major);
array_ptr logical(std::size_t m, std::size_t n, const std::vector<bool>& column_major);
// The same double array as another class, as MATLAB's single(X), int32(X) or
// logical(X) make it (integers rounded to nearest and saturated, logical true
// for every non-zero): a full array to any numeric class or logical, a sparse
// one to logical only (the host has no other sparse class).
array_ptr converted(array_ptr array, mxClassID to);
// The same full array as one of three dimensions, m x k x (n / k) for some k:
// mxGetN still gives n, as the host's does.
array_ptr as_pages(array_ptr array);
// The same double array (full or sparse) made complex: every stored value
// gets an imaginary part of 1, so nothing about it looks real.
array_ptr as_complex(array_ptr array);

// A 1 x 1 struct, fields in the given order; the struct takes the arrays.
array_ptr structure(std::vector<std::pair<std::string, array_ptr>> fields);
// An m x n struct array with the given field names and no values set.
array_ptr struct_array(std::size_t m, std::size_t n, const std::vector<std::string>& names);

// An m x n cell of the elements (column-major); the cell takes them.
array_ptr cell(std::size_t m, std::size_t n, std::vector<array_ptr> elements);
// N x 1 cell of character rows, as {'a'; 'b'} makes it.
array_ptr cellstr(const std::vector<std::string>& texts);

// Readers.
std::vector<double> values(const mxArray* full_matrix);  // column-major
std::vector<std::string> field_names(const mxArray* structure);
const mxArray* field(const mxArray* structure, const std::string& name);
// The texts of a cell of character rows, in storage order.
std::vector<std::string> cell_texts(const mxArray* cell);

}  // namespace standin

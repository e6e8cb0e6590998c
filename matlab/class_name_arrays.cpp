#include "matlab/class_name_arrays.h"

#include <cstring>

#include "core/class_names.h"

namespace {

// Every character of a char array in column-major order. The host copies all
// of them, a NUL too; false when they do not fit (wide characters).
bool all_characters(const mxArray* array, std::string* characters) {
  const std::size_t count = mxGetNumberOfElements(array);
  std::vector<char> buffer(count + 1);
  if (mxGetString(array, buffer.data(), static_cast<mwSize>(buffer.size())) != 0) return false;
  characters->assign(buffer.data(), count);
  return true;
}

std::string name_problem(const std::string& name) {
  if (name.find('\0') != std::string::npos) return "holds a NUL character (char(0))";
  return class_name_problem(name);
}

// Row r of an m-row char matrix held column-major, without its trailing blanks.
std::string matrix_row(const std::string& characters, std::size_t m, std::size_t r) {
  std::string row;
  for (std::size_t at = r; at < characters.size(); at += m) row += characters[at];
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

bool refuse_instance(std::size_t i, const std::string& problem) {
  mexPrintf("Error: the label of instance %zu %s\n", i + 1, problem.c_str());
  return false;
}

}  // namespace

bool is_name_array(const mxArray* array) { return mxIsCell(array) || mxIsChar(array); }

bool read_cell_characters(const mxArray* element, std::string* characters) {
  // A cell made by a MEX function may hold no array at all: nothing to read.
  if (element == nullptr || !mxIsChar(element) || mxGetM(element) > 1) return false;
  return all_characters(element, characters);
}

std::string read_cell_name(const mxArray* element, std::string* name) {
  // A 1 x n x k array is no row, though svmlight_write has always written its
  // characters in order.
  if (element == nullptr || mxGetNumberOfDimensions(element) != 2 ||
      !read_cell_characters(element, name))
    return "is not a row of characters";
  return name_problem(*name);
}

bool read_name_labels(const mxArray* labels, std::size_t count, std::vector<std::string>* names) {
  const std::size_t m = mxGetM(labels);
  names->assign(count, std::string());
  if (mxIsChar(labels)) {
    std::string characters;
    // The row count is the name count, so a 1 x n row is one name.
    if (m != count || mxGetNumberOfDimensions(labels) != 2) {
      mexPrintf("Length of label vector does not match # of instances.\n");
      return false;
    }
    if (!all_characters(labels, &characters)) {
      mexPrintf("Error: the labels hold characters that cannot be read as text\n");
      return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
      (*names)[i] = matrix_row(characters, m, i);
      const std::string problem = name_problem((*names)[i]);
      if (!problem.empty()) return refuse_instance(i, problem);
    }
    return true;
  }
  const std::size_t elements = mxGetNumberOfElements(labels);
  if (elements != count || (count > 0 && m != 1 && m != count)) {
    mexPrintf("Length of label vector does not match # of instances.\n");
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string problem = read_cell_name(mxGetCell(labels, i), &(*names)[i]);
    if (!problem.empty()) return refuse_instance(i, problem);
  }
  return true;
}

mxArray* name_column(const std::vector<const char*>& names) {
  mxArray* column = mxCreateCellMatrix(names.size(), 1);
  for (std::size_t i = 0; i < names.size(); ++i) mxSetCell(column, i, mxCreateString(names[i]));
  return column;
}

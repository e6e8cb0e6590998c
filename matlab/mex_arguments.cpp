#include "matlab/mex_arguments.h"

#include <cstring>

bool read_text_argument(const mxArray* argument, const char* what, std::string* text) {
  if (!mxIsChar(argument)) {
    mexPrintf("Error: %s must be a character array\n", what);
    return false;
  }
  std::vector<char> buffer(mxGetN(argument) + 1);
  if (mxGetString(argument, buffer.data(), static_cast<mwSize>(buffer.size())) != 0) {
    mexPrintf("Error: %s must be a single row of characters\n", what);
    return false;
  }
  text->assign(buffer.data());  // up to the first null, as C text
  return true;
}

std::vector<const char*> token_pointers(const std::vector<std::string>& tokens) {
  std::vector<const char*> pointers;
  pointers.reserve(tokens.size());
  for (const std::string& token : tokens) pointers.push_back(token.c_str());
  return pointers;
}

bool is_column_word(const std::string& text) { return std::strcmp(text.c_str(), "col") == 0; }

mxArray* transposed_copy(const mxArray* matrix) {
  // The host's functions take non-const arguments, hence the duplicate.
  mxArray* input[1] = {mxDuplicateArray(matrix)};
  mxArray* output[1] = {nullptr};
  int status = mexCallMATLAB(1, output, 1, input, "transpose");
  mxDestroyArray(input[0]);
  return status == 0 ? output[0] : nullptr;
}

void read_leading_values(const mxArray* array, std::size_t count, double* out) {
  const double* values = mxGetPr(array);
  if (!mxIsSparse(array)) {
    for (std::size_t i = 0; i < count; ++i) out[i] = values[i];
    return;
  }
  // Position i in storage order is row i % m of column i / m.
  const std::size_t m = mxGetM(array);
  const mwIndex* ir = mxGetIr(array);
  const mwIndex* jc = mxGetJc(array);
  for (std::size_t i = 0; i < count; ++i) out[i] = 0;
  for (std::size_t j = 0; m > 0 && j * m < count && j < mxGetN(array); ++j)
    for (std::size_t k = static_cast<std::size_t>(jc[j]); k < static_cast<std::size_t>(jc[j + 1]);
         ++k) {
      std::size_t position = j * m + static_cast<std::size_t>(ir[k]);
      if (position < count) out[position] = values[k];
    }
}

bool truncates_to_int(double value) { return value > -2147483649.0 && value < 2147483648.0; }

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

bool truncates_to_int(double value) { return value > -2147483649.0 && value < 2147483648.0; }

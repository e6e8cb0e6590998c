/*
 * Turns host character arguments into checked C++ strings; a refused argument prints its reason
 * and gives false, so callers need only stop.
 */
#include "matlab/mex_arguments.h"

#include <cstring>

bool read_text_argument(const mxArray* argument, const char* what, std::string* text) {
  if (!mxIsChar(argument)) {
    mexPrintf("Error: %s must be a character array\n", what);
    return false;
  }
  // Columns alone size the buffer: a 2 x 3 array needs 7 chars but gets 4, so mxGetString fails
  // instead of cutting.
  const std::size_t length = mxGetN(argument);
  std::vector<char> buffer(length + 1);
  if (mxGetString(argument, buffer.data(), static_cast<mwSize>(buffer.size())) != 0) {
    mexPrintf("Error: %s must be a single row of characters\n", what);
    return false;
  }
  // The host copies every character, a NUL too.
  const void* nul = std::memchr(buffer.data(), '\0', length);
  if (nul != nullptr) {
    mexPrintf("Error: %s holds a NUL character (char(0)) at position %zu\n", what,
              static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data()) + 1);
    return false;
  }
  text->assign(buffer.data(), length);
  return true;
}

std::vector<const char*> token_pointers(const std::vector<std::string>& tokens) {
  std::vector<const char*> pointers;
  pointers.reserve(tokens.size());
  // Changing a token or growing the vector invalidates these pointers too.
  for (const std::string& token : tokens) pointers.push_back(token.c_str());
  return pointers;
}

bool is_column_word(const std::string& text) { return std::strcmp(text.c_str(), "col") == 0; }

bool read_layout_argument(const mxArray* argument, const char* position, bool* column_format) {
  const std::string what = std::string("the ") + position + " argument ('col')";
  std::string word;
  if (!read_text_argument(argument, what.c_str(), &word)) return false;
  *column_format = is_column_word(word);
  // An empty or refused word has already set *column_format to false; an unreadable argument
  // leaves it untouched.
  if (*column_format || word.empty()) return true;
  mexPrintf("Error: the %s argument must be 'col' or left out, not '%s'\n", position, word.c_str());
  return false;
}

bool truncates_to_int(double value) { return value > -2147483649.0 && value < 2147483648.0; }

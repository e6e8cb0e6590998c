/*
 * Splits train's arguments into positional ones and trailing name-value pairs, and reads the pairs
 * into instance_inputs. positional_argument_count decides from the argument count and the text in
 * the third and fourth places; its result is the index at which read_name_value_arguments starts.
 * That reader stops at the first bad pair, so pairs before it are already stored when it returns
 * false.
 */
#include "matlab/train/name_value_arguments.h"

#include <cctype>
#include <string>
#include <vector>

#include "matlab/mex_arguments.h"

namespace {

// The text of a character row, or "" for anything else.
std::string text_or_empty(const mxArray* argument) {
  if (!mxIsChar(argument)) return "";
  // Sized for one row and its terminator. A 2 x 3 char array needs 7 bytes but gets 4, so
  // mxGetString fails and the result is "".
  std::vector<char> buffer(mxGetN(argument) + 1);
  if (mxGetString(argument, buffer.data(), static_cast<mwSize>(buffer.size())) != 0) return "";
  return std::string(buffer.data());
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A word that can only be a name: not an option text ("-s 0") nor empty.
bool is_name_word(const mxArray* argument) {
  const std::string text = text_or_empty(argument);
  if (text.empty() || text[0] == '-') return false;
  for (char c : text)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

const char known_names[] = "'Weights' and 'Folds'";

// The vector of one value, into values. False after printing why.
bool read_vector_value(const mxArray* value, const char* name, std::vector<double>* values) {
  const bool vector =
      mxGetNumberOfDimensions(value) == 2 && (mxGetM(value) <= 1 || mxGetN(value) <= 1);
  // Sparse must be refused before the copy below: its data holds just the stored entries, fewer
  // than the element count.
  if (!mxIsDouble(value) || mxIsSparse(value) || mxIsComplex(value) || !vector) {
    mexPrintf(
        "Error: the value of '%s' must be a full real double vector, one value per instance\n",
        name);
    return false;
  }
  const double* data = mxGetPr(value);
  values->assign(data, data + mxGetNumberOfElements(value));
  return true;
}

}  // namespace

int positional_argument_count(int nrhs, const mxArray* prhs[]) {
  // (y, X, 'Weights', w) gives 2; (y, X, 'word', 'col') stays at 4.
  if (nrhs >= 4 && (nrhs - 2) % 2 == 0 && is_name_word(prhs[2]) &&
      !(nrhs == 4 && is_column_word(text_or_empty(prhs[3]))))
    return 2;
  if (nrhs < 5) return nrhs;
  // (y, X, opts, 'Weights', w) gives 3, and with 'col' before 'Weights' 4.
  const bool layout = mxIsChar(prhs[3]) &&
                      (is_column_word(text_or_empty(prhs[3])) || text_or_empty(prhs[3]).empty());
  return layout ? 4 : 3;
}

bool takes_name_value_form(int nrhs, const mxArray* prhs[]) {
  const int first = positional_argument_count(nrhs, prhs);
  return first < nrhs && mxIsChar(prhs[first]);
}

bool read_name_value_arguments(int first, int nrhs, const mxArray* prhs[],
                               instance_inputs* inputs) {
  for (int i = first; i < nrhs; i += 2) {
    if (!mxIsChar(prhs[i])) {
      mexPrintf("Error: argument %d must be a name, %s\n", i + 1, known_names);
      return false;
    }
    const std::string name = text_or_empty(prhs[i]);
    const std::string key = lower_case(name);
    if (key != "weights" && key != "folds") {
      mexPrintf("Error: train takes no name-value argument '%s': its names are %s\n", name.c_str(),
                known_names);
      return false;
    }
    if (i + 1 >= nrhs) {
      mexPrintf("Error: '%s' (argument %d) has no value\n", name.c_str(), i + 1);
      return false;
    }
    // The flag is separate from the vector because a 0x0 value passes as an empty one.
    const bool weights = key == "weights";
    if (!read_vector_value(prhs[i + 1], weights ? "Weights" : "Folds",
                           weights ? &inputs->weights : &inputs->folds))
      return false;
    (weights ? inputs->has_weights : inputs->has_folds) = true;
  }
  return true;
}

// Argument handling shared by the train and predict modules: option texts of
// any length, the transposition both importers need, and reading labels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/option_text.h"
#include "mex.h"

// Copies a character argument into text. The buffer is sized from the
// argument (its column count plus the null), so nothing is cut silently: a
// non-character argument, or one that does not fit (several rows, characters
// that widen on conversion), prints "Error: <what> must be ..." and gives false.
bool read_text_argument(const mxArray* argument, const char* what, std::string* text);

// Pointers to the tokens' texts, for the option walks; valid while tokens lives.
std::vector<const char*> token_pointers(const std::vector<std::string>& tokens);

// Exactly the word col (compared as C text, as the host passes it).
bool is_column_word(const std::string& text);

// The transpose of a double matrix through the host's "transpose", or nullptr
// when the host reports failure. The result is a temporary of the call: the
// host frees it when the call ends.
mxArray* transposed_copy(const mxArray* matrix);

// The first count values of a double array in storage order (its first column
// when it has count rows), for full and sparse arrays alike: a sparse array
// stores only its non-zeros, so its value array cannot be read by position.
void read_leading_values(const mxArray* array, std::size_t count, double* out);

// True when truncating value toward zero gives a 32-bit int (false for NaN
// and infinities).
bool truncates_to_int(double value);

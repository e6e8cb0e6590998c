// Argument handling shared by the train and predict modules: option texts of
// any length, and values shown in messages.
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

// True when truncating value toward zero gives a 32-bit int (false for NaN
// and infinities).
bool truncates_to_int(double value);

// Argument handling shared by the train and predict modules: option texts of
// any length, and values shown in messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/option_text.h"
#include "mex.h"

// Copies a character argument into text, all of its characters. The buffer
// is sized from the argument (its column count plus the null), so nothing is
// cut silently: a non-character argument, or one that does not fit (several
// rows, characters that widen on conversion), prints "Error: <what> must be
// ..." and gives false. So does a NUL character (char(0)) in it, where C
// text would end and every option after it would be dropped.
bool read_text_argument(const mxArray* argument, const char* what, std::string* text);

// Pointers to the tokens' texts, for the option walks; valid while tokens lives.
std::vector<const char*> token_pointers(const std::vector<std::string>& tokens);

// Exactly the word col (compared as C text, as the host passes it).
bool is_column_word(const std::string& text);

// The layout argument of train (the 4th) and predict (the 5th): 'col' sets
// *column_format. Any other word is refused, "Error: the <position> argument
// must be 'col' or left out, not '<word>'", since it used to keep the row
// layout without a word ('column', 'COL'). '' is the row layout, as leaving
// the argument out is: a caller that passes the layout on has nothing else
// to give for it. False after printing why.
bool read_layout_argument(const mxArray* argument, const char* position, bool* column_format);

// True when truncating value toward zero gives a 32-bit int (false for NaN
// and infinities).
bool truncates_to_int(double value);

// Class names as the host holds them: train's and predict's labels, the model
// struct's ClassNames and the names train and predict return. Shared by both
// modules; the codes the names get are the core's (core/class_names.h).
//
// FORMS. A cell of character arrays of at most one row each (a cellstr; '' is
// the empty name), or a char matrix, one name a row with its trailing blanks
// removed, as cellstr makes of it (char pads the shorter names with blanks).
// A cell element that is no character row ([], a number, a char matrix) is
// refused, as iscellstr refuses it; so is a name with a line break (the text
// file keeps one name a line) or a NUL character (a name is kept as C text).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mex.h"

// A cell or a char array: labels that are names, to be checked as such.
bool is_name_array(const mxArray* array);

// The characters of a cell element that is a char array of at most one row,
// into *characters, NUL characters and line breaks kept: false for any other
// element. svmlight_write reads its names so and applies rules of its own.
bool read_cell_characters(const mxArray* element, std::string* characters);

// A cell element's name, into *name: "" on success, else what is wrong with
// it, a text that follows the element's description ("is not a row of
// characters", "holds a NUL character (char(0))" or class_name_problem's).
std::string read_cell_name(const mxArray* element, std::string* name);

// The count names of a label array: a cell of count elements (a column or a
// row), or a char matrix of count rows. False after printing why: a count
// that differs as for numbers, "Length of label vector does not match # of
// instances.\n", or "Error: the label of instance <i> <problem>\n".
bool read_name_labels(const mxArray* labels, std::size_t count, std::vector<std::string>* names);

// A new count x 1 cell of character rows, element i the text names[i].
mxArray* name_column(const std::vector<const char*>& names);

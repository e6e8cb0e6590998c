// The files of kelp-train's -W (weights) and -F (folds): one number per
// line, line i for instance i of the training file. A line is a number by
// core/option_text.h's rule (white space around it allowed); the last line
// may lack its line feed. What the numbers must be is checked afterwards
// with the data (core/training_checks.h), naming the instance, which is the
// line.
#pragma once

#include <string>
#include <vector>

// Appends the file's numbers to values. False with *error set
// ("<path> line <n>: '<text>' is not a number", an empty line included, or
// why the file cannot be read).
bool read_instance_values(const char* path, std::vector<double>* values, std::string* error);

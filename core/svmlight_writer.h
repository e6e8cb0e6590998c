// Writing a sample_set as SVMlight text that read_svmlight_file reads back
// exactly.
//
// FORMAT. One line per sample, "label index:value index:value ...\n": the
// label as an int, the row's entries in their order (ascending indices, as
// rows are), each value in the shortest form that reads back as the same
// double (std::to_chars), so a written set read back is equal bit for bit.
// Entries whose value is zero are left out, as sparse matrices leave them
// out; a row without any gives a line holding its label alone.
//
// A regression set (task regression) starts each line with its target in
// the shortest form that reads back as the same double: the file
// read_svmlight_file reads back in its targets mode.
//
// With label_names (samples.count names), each line starts with its sample's
// name in place of the label: the file read_svmlight_file reads back in its
// names mode. A name must then be one token of such a file
// (svmlight_name_problem).
//
// requires: samples.bias < 0 (a bias entry is the reader's to add, not the
//           file's); every value finite (the reader refuses the others).
// ensures:  true and the file, created or replaced whole; or false with
//           "path: cannot write: <reason>" in *error when creating, writing,
//           syncing or renaming fails, and the file at path as it was
//           (core/atomic_file.h).
#pragma once

#include <string>
#include <vector>

#include "solvers/records.h"

bool write_svmlight_file(const char* path, const sample_set& samples, std::string* error,
                         const std::vector<std::string>* label_names = nullptr);

// Why name cannot stand as a label token, so that the names mode would not
// read it back as it is ("holds white space"), or "" when it can.
std::string svmlight_name_problem(const std::string& name);

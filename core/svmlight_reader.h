// Reading SVMlight text files into a sample_set.
//
// FORMAT. One sample per line:
//
//   label index:value index:value ...   # comment
//
// separated by spaces or tabs. '#' starts a comment that runs to the end of
// the line; lines that are empty once the comment is cut are skipped. A line
// ends with "\n" or "\r\n", and the last line needs no line end. Indices are
// whole numbers from 1 to 2147483647, strictly ascending within a line. Values
// are finite reals ("+" sign, exponents and underflow to zero accepted).
// Labels are ints: a label written as a real ("1.0", "+1", "1e1") is taken
// when it is a whole number in the int range, and rejected otherwise, so two
// classes never merge through a silent truncation. A "qid:n" token (the
// query id of ranking files) is skipped wherever it stands.
//
// RESULT. samples.count lines, samples.labels, and samples.rows pointing into
// one storage block (entries) where the rows lie back to back, each ended by
// index -1. max_index is the largest index seen (0 for a file without
// features). With bias >= 0 every row ends, before its terminator, with the
// entry (max_index + 1, bias) and feature_count is max_index + 1, as the
// MATLAB import builds it for a matrix of max_index columns; otherwise
// feature_count is max_index. A bias entry therefore needs max_index below
// 2147483647.
//
// ERRORS. On failure the result holds nothing (no release needed, though
// release_svmlight_data accepts it) and the message names the file and the
// line: "data.svm:17: index 3 not ascending". File-level failures name the
// file only: "data.svm: cannot open: No such file or directory".
//
// COST. One pass over the bytes; the storage block grows geometrically
// (realloc), so a file costs a handful of allocations whatever its size.
// Running out of memory throws std::bad_alloc, with nothing leaked.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/records.h"

struct svmlight_data {
  sample_set samples;      // labels, rows: malloc; rows point into entries
  feature_entry* entries;  // every row back to back; malloc
  int max_index;           // largest feature index in the file
};

// Reads the whole file at path. The name in messages is path as given. With
// comments, it also gets one text per sample: what follows the line's '#',
// without surrounding blanks ("" for a line without comment).
bool read_svmlight_file(const char* path, double bias, svmlight_data* data, std::string* error,
                        std::vector<std::string>* comments = nullptr);

// The same over text already in memory (not NUL-terminated); name is used in
// messages only.
bool parse_svmlight(const char* text, std::size_t size, const char* name, double bias,
                    svmlight_data* data, std::string* error,
                    std::vector<std::string>* comments = nullptr);

// Frees the three arrays and zeroes the record.
void release_svmlight_data(svmlight_data* data);

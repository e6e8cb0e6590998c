// The classifier text file: a classifier stored as plain text and read back.
//
// Format (every line ends with a line feed):
//
//   solver_type <name of the type in solver_kinds>
//   nr_class <int>
//   label <int> ... (nr_class labels, each preceded by one space)
//   class_names                only in a model of class names (core/class_names.h),
//   <name>                     then nr_class lines, the name of each label in
//   ...                        label order, each line the name exactly: blanks,
//                              the empty name and any bytes but a line break
//   nr_feature <int>           features without the bias column
//   bias <%.16g>               negative: no bias column
//   sigmoid_a <%.17g> ...      only a model with sigmoids (calibrated by
//   sigmoid_b <%.17g> ...      -b 1): A and B of each column's sigmoid, one
//                              value per weight column, each preceded by one
//                              space; a model without them has no such lines
//   w
//   <%.16g> <%.16g> ...        one line per feature row j = 1 .. n, its
//                              weight_columns weights in column order, each
//                              followed by one space
//
// with n = weight_rows(nr_feature, bias) and weight_columns(nr_class,
// solver_type) as in solvers/records.h. "%.16g" keeps 16 significant digits, so a
// weight read back may differ from the one written in its last place.
//
// A model of a regression type (is_regression_type) has no classes and
// its file has no nr_class and no label line (nor class_names or sigmoid
// lines), only
//
//   solver_type <name of the regression type>
//   nr_feature <int>
//   bias <%.16g>
//   w
//   <%.16g>                    one line per feature row j = 1 .. n, its one
//                              weight followed by one space
//
// and reads back with nr_class 0 and no label array.
//
// Writing
//   requires: model has a known solver_type, its label array and n x columns
//             weights.
//   A model of numeric labels (class_names nullptr) has no class_names block,
//   so its file is the one such models have always had.
//   ensures:  0 and the file above, or -1 when the file cannot be created, a
//             write fails or syncing or renaming it fails; the file at path is
//             replaced whole or left as it was (core/atomic_file.h). A model
//             without labels or with an unknown solver type is refused (-1)
//             before anything is created, as is one with a class name that
//             holds a line break (it would read back as two names), and a
//             model of a regression type with classes, names or sigmoids
//             (the file has no place for them).
//
// Reading
//   The header keys may come in any order and a later line overrides an earlier
//   one; words are read 80 characters at a time (a longer word is taken in
//   pieces). The weights are white-space separated numbers, laid out over lines
//   in any way; the last is followed by a line end (before it, blanks only) and
//   then nothing but white space, so a file cut short or followed by more text
//   is refused. The class_names key is a line of its own (blanks may follow it),
//   and the nr_class lines after it are names however they look ("w" and
//   "nr_class 3" included); a "\r" ending such a line is taken as part of a
//   CRLF line end, not of the name. A file without the block is a model of
//   numeric labels (class_names nullptr), as every older file is.
//   ensures:  a new classifier (free it with release_classifier) whose params
//             carry only solver_type, every other params field zeroed; or
//             nullptr, with every allocation released and the file closed.
//             A file that cannot be opened gives nullptr and prints nothing.
//             A read or close error gives nullptr and prints nothing.
//             Every other failure prints one line on standard error:
//               "unknown solver type.\n"              solver name not in solver_kinds
//               "unknown text in model file: [%s]\n"  a header word that is no key
//             or, naming the offending word or count, a line saying that a
//             value is missing, does not parse or is out of range; that
//             "label" or "class_names" came before "nr_class"; that a sigmoid
//             line came before "nr_class" and "solver_type", or one came
//             without the other, or its value count no longer matches the
//             weight columns; that a key is missing before "w" (nr_class and
//             label are no keys of a regression type: a regression file that
//             has one is refused, "model file of regression type
//             L2R_L2LOSS_SVR has a nr_class line"); that the label
//             count or the count of class names no longer matches nr_class;
//             that the file ended within the names ("model file ends after 1
//             of 3 class names"); that text follows class_names on its line;
//             that a class name holds a NUL byte or a carriage return before
//             its line end (neither could be written back); that a class name
//             appears twice (its instances could not be told apart); that the weight
//             matrix is too large, for int indexing or for the machine's
//             physical memory (core/memory_check.h); that nr_feature leaves
//             the bias no feature number; that the file ended
//             early, the line end after the weight block included; or that
//             text follows the weight block.
//   Accepted values: nr_class >= 0 (a model without classes, which train makes
//   from data without instances, has an empty label line and no weights),
//   nr_feature >= 0 (below INT_MAX with a bias, whose feature number is
//   nr_feature + 1), and at most INT_MAX weights in all, since the weight
//   matrix is indexed with int arithmetic everywhere else in the core. Memory grows with the
//   numbers actually read, so a short file that claims a huge matrix fails without a huge
//   allocation.
#pragma once

#include <cstdio>
#include <string>

#include "solvers/records.h"

// 0 on success, -1 on failure.
int write_classifier_file(const char* path, const classifier* model);
// The same, with the reason of a failure in *reason, without the file's name:
// the system's ("No space left on device") or the refusal of the model.
int write_classifier_file(const char* path, const classifier* model, std::string* reason);
// A new classifier (release_classifier), or nullptr on failure.
classifier* read_classifier_file(const char* path);
// The same, printing nothing: on failure *error says why, naming the file and,
// for a malformed file, the line the reader stopped on:
//   "m.model:5: invalid value of bias in model file: [x]"
//   "m.model: cannot open: No such file or directory"
classifier* read_classifier_file(const char* path, std::string* error);

// The same over an open stream, for in-memory use (fmemopen, open_memstream).
// The stream is left open: the caller closes it and, for a written file,
// checks that closing succeeds.
// 0, or -1 when the model is refused or the stream reports a write error.
int write_classifier_stream(std::FILE* stream, const classifier* model);
// A new classifier, or nullptr on failure as above (a read error included).
classifier* read_classifier_stream(std::FILE* stream);

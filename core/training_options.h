// The training option record and the walk over option tokens, shared by every
// front end that reads training options (MATLAB's train, kelp-train).
//
// Grammar, over tokens already split at white space: option tokens, each
// followed by its value token unless the option is a flag. The option letter
// is the token's second character, so -cost is -c. The walk stops,
// successfully, at the first token that does not begin with '-'; what comes
// from there on is the caller's (kelp-train takes its file names; MATLAB's
// train refuses it, walk_option_tokens).
//
//   -s type    params.solver_type = the whole value of type
//   -c cost    params.C = cost
//   -e eps     params.eps = eps
//   -p p       params.p = p, p_given = true: the regression types' insensitive
//              zone (finite and >= 0: validate_params)
//   -B bias    bias = bias; below 0 means no bias feature
//   -wN f      appends the cost factor f for class label N, the whole value
//              of the characters after "-w" (none: label 0); every
//              occurrence appends
//   -v n       cross-validation with n folds (the whole value of n); n must
//              be at least 2
//   -n k       nr_thread = k, a thread count from 1 to max_thread_count
//   -q         (a flag) quiet = true
//   -C [range] search_cost = true: search C by cross-validation (cost_search.h).
//              The range low:high is the next token only when that token does
//              not begin with '-' and holds a ':' (so "kelp-train -C file"
//              reads file as the data); either side may be left empty for its
//              default ("-C :64", "-C 0.01:"). Each given side must be a
//              number, finite and above 0, and low <= high when both are
//              given; search_low and search_high are 0 where not given.
//   -b n       probability = n, a whole value; non-zero fits Platt's sigmoids
//              for the types without probabilities of their own
//              (core/probability_calibration.h)
//   -o file    result_path = file: where kelp-train writes the out-of-fold
//              results of -v (MATLAB's train refuses it as an unknown option,
//              as it always did: it returns them instead)
//   -W file    weight_path = file: kelp-train's instance weights
//              (core/instance_file.h); train takes 'Weights' instead
//   -F file    fold_path = file: kelp-train's own folds; train takes 'Folds'
//   -N         (a flag, kelp-train's alone) class_names = true: the training
//              file's labels are class names (core/class_names.h); train
//              knows names by the labels' type and has no such option
//
// Values are read by the rules of core/option_text.h: a real value must be a
// number; a whole value is a number in plain decimal digits (1e9 and 0x10 are
// refused), truncated toward zero, that fits in an int. Every value that is
// not a number is refused as such, -v's and -n's too. A later -s, -c, -e, -B,
// -v or -n overrides an earlier one. Values that parse but are wrong (C <= 0, ...)
// are left to the checks of core/training_checks.h.
//
// The options, their defaults and their usage lines are rows of one table
// (core/option_table.h), which also says which front end takes which.
#pragma once

#include "core/option_table.h"
#include "core/option_text.h"
#include "solvers/records.h"

struct train_options {
  solver_params params;     // owns weight_labels and weights: release_params
  bool column_format;       // one instance per column of the instance matrix
  bool cv_enabled;          // -v given
  int fold_count;           // read only when cv_enabled
  double bias;              // below 0: no bias feature
  bool quiet;               // -q: the solvers' progress is discarded (quiet_sink)
  int nr_thread;            // -n; 0 (not given): the serial mode
  bool search_cost;         // -C given
  double search_low;        // -C's lowest cost; 0: derived from the data
  double search_high;       // -C's highest cost; 0: the default upper end
  const char* result_path;  // -o: borrowed from the tokens; nullptr when not given
  const char* weight_path;  // -W (kelp-train): borrowed from the tokens; nullptr when not given
  const char* fold_path;    // -F (kelp-train): borrowed from the tokens; nullptr when not given
  bool class_names;         // -N: the labels of kelp-train's file are class names
  int probability;          // -b; non-zero: calibrate the model for probabilities
  bool p_given;             // -p given: refused for the classification types
};

// Solver type 2, C 1, p 0.1, no cost factors, tolerance not given (+infinity), bias 1,
// row format, no cross-validation, not quiet, serial mode, no cost search. Does not free
// anything already held.
void set_default_options(train_options* options);

// The walk of a training front end (train or kelp-train): applies
// tokens[0 .. count-1] in order and says where it stopped and why. train then
// refuses a word after the options and, last, kelp-train's -o (as an unknown
// option), the faults it has always reported in that order; kelp-train leaves
// the words after its options to its caller. On failure the record keeps what
// had been applied so far; its weight arrays still need release_params.
// Growing the weight arrays throws std::bad_alloc when memory runs out.
option_walk walk_option_tokens(train_options* options, front_end end, int count,
                               const char* const* tokens);

// A tolerance still not given becomes the type's default (solver_kinds) for every known type.
// An unknown type keeps +infinity; validate_params rejects the type anyway.
void set_default_tolerance(train_options* options);

// The training option record and the walk over option tokens, shared by every
// front end that reads training options (MATLAB's train, a command-line tool).
//
// Grammar, over tokens already split at spaces: pairs of an option token and
// a value token. The option letter is the token's second character, so -cost
// is -c. The walk stops, successfully, at the first token that does not begin
// with '-'; everything from there on is ignored.
//
//   -s type    params.solver_type = atoi(type)
//   -c cost    params.C = atof(cost)
//   -e eps     params.eps = atof(eps)
//   -B bias    bias = atof(bias); below 0 means no bias feature
//   -wN f      appends the cost factor f for class label N = atoi of the
//              characters after "-w" (every occurrence appends)
//   -v n       cross-validation with n folds; n must be at least 2
//
// A later -s, -c, -e, -B or -v overrides an earlier one. Values that parse but
// are wrong (C <= 0, ...) are left to validate_params.
#pragma once

#include "core/records.h"

struct train_options {
  solver_params params;  // owns weight_labels and weights: release_params
  bool column_format;    // one instance per column of the instance matrix
  bool cv_enabled;       // -v given
  int fold_count;        // read only when cv_enabled
  double bias;           // below 0: no bias feature
};

enum class option_status {
  ok,
  missing_value,   // an option token is the last token
  unknown_option,  // letter not in the grammar (also a lone "-")
  bad_fold_count,  // -v below 2 (a non-numeric value converts to 0)
};

// Solver type 2, C 1, no cost factors, tolerance not given (+infinity), bias 1,
// row format, no cross-validation. Does not free anything already held.
void set_default_options(train_options* options);

// Applies tokens[0 .. count-1] in order. On failure the record keeps what had
// been applied so far; its weight arrays still need release_params. Growing
// the weight arrays throws std::bad_alloc when memory runs out.
option_status apply_option_tokens(train_options* options, int count, const char* const* tokens);

// A tolerance still not given becomes 0.01 for the known solver types 0 to 6.
// An unknown type keeps +infinity; validate_params rejects the type anyway.
void set_default_tolerance(train_options* options);

// Whether a -B value can be used: any negative value (-inf included) means no
// bias, but NaN or +inf would be a feature value that every solver turns into
// NaN weights.
bool bias_is_usable(double bias);

// Every option of the four front ends that read options, in one table: its
// letter, the kind of its value, the field it sets, its default, its lines in
// the usage texts and the front ends that take it. The option walks of
// core/training_options.h and core/prediction_rules.h, the defaults they
// start from and every usage text (core/usage_text.h) are made from it.
//
// ADDING AN OPTION is one row in option_table.cpp; a value of a new kind also
// needs its case in apply_row there. The walk itself needs no change.
#pragma once

#include "core/option_text.h"

struct train_options;
struct predict_options;

// The front ends that read options, as bits, so that a row names them all.
enum class front_end : unsigned { train = 1, kelp_train = 2, predict = 4, kelp_predict = 8 };

constexpr unsigned front_end_bit(front_end end) { return static_cast<unsigned>(end); }

// The front ends whose own words follow the options (the tools' file names);
// the others refuse the first word after the options (refuse_words_after_options).
constexpr unsigned words_after_options =
    front_end_bit(front_end::kelp_train) | front_end_bit(front_end::kelp_predict);

// The record a walk fills: train_options for train and kelp-train,
// predict_options for predict and kelp-predict.
struct option_target {
  train_options* training;
  predict_options* prediction;
};

enum class option_kind {
  flag,          // no value token: *field.flag = true
  whole,         // *field.whole = the value (read_whole_value)
  real,          // *field.real = the value (read_real_value); *field.flag = true
                 // when the row has a flag (whether the option was given)
  thread_count,  // *field.whole = the value (read_thread_count)
  text,          // *field.text = the value token itself, borrowed from the tokens
  fold_count,    // *field.flag = true, *field.whole = n, refused below 2
  class_factor,  // -wN f: appends (N, f) to the training parameters' cost factors
  cost_range,    // -C [low:high]: the training options' search over C; its value
                 // token only when optional_value_present accepts it
};

// Where a row's value goes: the accessors its kind uses, nullptr for the rest.
// class_factor and cost_range set several fields of the training options at
// once; their kinds name them.
struct option_field {
  int* (*whole)(const option_target&);
  double* (*real)(const option_target&);
  bool* (*flag)(const option_target&);
  const char** (*text)(const option_target&);
};

struct option_row {
  char letter;  // the token's second character: -cost is -c
  option_kind kind;
  unsigned taken_by;  // front_end bits
  // Front ends that read the option and then refuse it as unknown, once the
  // walk and the check of the words after it have passed: train with
  // kelp-train's -o, as it always did, so that the fault it names is the
  // first one of the text.
  unsigned refused_after_walk;
  option_field field;
  double default_value;  // of a whole, real, thread_count or fold_count field
  // The option's lines in kelp-train's or kelp-predict's usage text, and in
  // train's or predict's when those differ (nullptr: the same lines). Both
  // texts are fixed as the system prints them, so where they differ each is
  // kept here as it is. {default} is the default value (%g); {types} the
  // list of solver types; {primal types}, {dual types} and {l1 types} the
  // classification types whose tolerance is on the primal gradient, on the
  // dual violation and on the L1 subgradient; {regression types} the types
  // that fit real targets, {regression primal types} and {regression dual
  // types} those of them whose tolerance is on the primal gradient and on the
  // dual's subgradient; {eps of <group>} the default tolerance the types of
  // such a group share (core/usage_text.cpp).
  const char* tool_help;
  const char* matlab_help;
};

extern const option_row option_table[];
extern const int option_row_count;

// The row a front end reads for the letter, or nullptr (an unknown option).
const option_row* find_option_row(front_end end, char letter);

// Every field that the rows of a training front end (for target.training)
// and of a prediction front end (target.prediction) set, at its default; a
// record that is nullptr is left alone.
void set_option_defaults(const option_target& target);

// The walk of core/training_options.h's grammar over the rows that the front
// end reads, into target; then, for a front end that takes no words after its
// options, refuse_words_after_options; then the refusal of a row it reads but
// does not take (refused_after_walk), naming the last such option token.
option_walk walk_option_table(front_end end, const option_target& target, int count,
                              const char* const* tokens);

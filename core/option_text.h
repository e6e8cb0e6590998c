// Option texts as every front end reads them (the training and the
// prediction options of the MATLAB modules and of the command-line tools, the
// fuzzers): tokens, the one rule for the numbers in them, and the messages
// for a refused option.
#pragma once

#include <string>
#include <vector>

// Tokens separated by runs of white space (space, tab, line feed, carriage
// return, vertical tab, form feed): "-q\t-s\t1" is three options, as a user
// who lines them up with tabs or builds them line by line means it. Leading
// and trailing white space gives no token.
std::vector<std::string> split_at_white_space(const std::string& text);

// NUMBERS. A value is a number when strtod reads the whole token: decimal or
// hexadecimal, with or without exponent, inf and nan included; white space
// may surround it. A value beyond the range of double is a number too (1e999
// reads as +infinity, 1e-999 as 0), as atof always read it. Anything else --
// empty text, "abc", "2x" -- is not a number: atof took such text as 0 or as
// its numeric prefix, so "-s abc" trained type 0 and "-c 2x" cost 2.
bool read_real_value(const char* text, double* value);

// A whole number as the options -s, -v, -b and the label of -wN take it: a
// number written in plain decimal digits (sign, digits, an optional fraction),
// truncated toward zero as atoi truncates ("2.9" is 2), that fits in an int.
// So every value atoi read right reads the same, and the ones it misread are
// refused: "1e9" and "0x10" (atoi read 1 and 0) are not_decimal,
// "99999999999" (wrapped to 1215752191) is out_of_range.
enum class whole_value { ok, not_a_number, out_of_range, not_decimal };
whole_value read_whole_value(const char* text, int* value);

// The thread counts -n accepts: whole numbers from 1 to this bound (4 and
// 4.0 are 4; 2.5 is refused, not truncated). More threads than the machine has are allowed (never
// faster, not wrong); the bound only refuses counts no machine can run, which
// would otherwise ask for thousands of thread stacks.
constexpr int max_thread_count = 1024;

// The shortest text that reads back as exactly this value ("2147483648", not
// the "2.14748e+09" of %g; "0.1", "-inf"; every NaN is "nan"), for messages
// that name a value the user must find.
std::string exact_number_text(double value);

// WALK RESULTS, shared by the training and the prediction option walks.
enum class option_status {
  ok,
  missing_value,   // an option that needs a value is the last token
  unknown_option,  // letter not in the grammar (also a lone "-")
  bad_fold_count,  // -v below 2
  not_a_number,    // a value (or the label of -wN) that is not a number
  out_of_range,    // a whole value (or the label of -wN) beyond the int range
  not_decimal,     // a whole value (or label) not in plain decimal digits: 1e9, 0x10
  bad_thread_count,
  conflicting_options,  // kelp-predict's -b 1 with -d 1
  bad_cost_range,       // -C low:high with an end not above 0, infinite, or low > high
  not_an_option,        // a word where an option belongs (refuse_words_after_options)
};

// A -n value: not_a_number, bad_thread_count (outside 1 .. max_thread_count,
// or not whole), or ok with *value set.
option_status read_thread_count(const char* text, int* value);

// option and value point into the walked tokens: make the message
// (option_failure_text) before the tokens go.
struct option_walk {
  option_status status;
  int next;            // the first token not read: a non-option token, or the count
  const char* option;  // the option token at fault (not_an_option: the word), or nullptr
  const char* value;   // its value token, or nullptr (missing, or a flag)
  bool in_label;       // the fault is the label of -wN, not the value
  // The last option walked when it took no value token (-q, -C without a
  // range), else nullptr: a word right after a bare -C is most likely a range
  // written without its ':' ("-C 4"), which the messages point out.
  const char* bare_option;
};

// For a front end that takes no words after its options (MATLAB's train and
// predict): an accepted walk that stopped at a word becomes not_an_option,
// naming that word. Without this the word and every option after it were
// dropped without a message ("-C 4 -s 0 -q" trained type 2, not quietly).
option_walk refuse_words_after_options(option_walk walk, int count, const char* const* tokens);

// "; -C takes a range only as low:high" when the walk stopped right after a
// bare -C, else "": for the messages about the words after the options.
std::string bare_range_hint(const option_walk& walk);

// What a front end prints for a refused walk, before its usage text:
// "Error: " and the option with its value and the rule it breaks
// ("Error: unknown option -x\n", "Error: -v abc: the value is not a
// number\n"), the classic fold message, nothing for a missing value of a
// classic option. "" when there is nothing to add.
std::string option_failure_text(const option_walk& walk);

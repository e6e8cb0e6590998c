/*
 * Turns option text into tokens and values, and a refused walk into the message a user sees. Both
 * integer readers go through read_real_value first, so they agree on what counts as a number, and
 * then add their own rules on range and form. Failures travel as status values, and a reader
 * writes its output only on success. The message functions at the end work from an option_walk
 * alone and print nothing themselves.
 */
#include "core/option_text.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

std::vector<std::string> split_at_white_space(const std::string& text) {
  const char* const white = " \t\n\r\v\f";  // what isspace takes in the C locale
  std::vector<std::string> tokens;
  std::size_t start = text.find_first_not_of(white);
  while (start != std::string::npos) {
    std::size_t end = text.find_first_of(white, start);
    tokens.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(white, end);
  }
  return tokens;
}

bool read_real_value(const char* text, double* value) {
  char* end = nullptr;
  double read = std::strtod(text, &end);  // ERANGE is not a failure: 1e999 is +inf, as atof had it
  // Must come before the white space skip: for "" or "  " strtod converts nothing and leaves end
  // at the start, and the skip would then reach the terminator and accept blank text as 0.
  if (end == text) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0') return false;
  *value = read;
  return true;
}

namespace {

// Sign, digits, an optional fraction, white space around: the forms whose
// leading whole part is the number's own.
bool is_plain_decimal(const char* text) {
  // Moves text past a run of digits and tells whether there was at least one.
  auto digits = [&text]() {
    const char* start = text;
    while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
    return text != start;
  };
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+' || *text == '-') ++text;
  bool whole = digits();
  bool fraction = false;
  if (*text == '.') {
    ++text;
    fraction = digits();
  }
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // One side of the point is enough, so "5." and ".5" pass while "." does not; an exponent or the
  // x of a hexadecimal number stops the scan before the terminator.
  return *text == '\0' && (whole || fraction);
}

}  // namespace

whole_value read_whole_value(const char* text, int* value) {
  double read;
  if (!read_real_value(text, &read) || std::isnan(read)) return whole_value::not_a_number;
  double whole = std::trunc(read);
  // Tested after truncation, so "2147483647.9" still fits, and before the cast, which is undefined
  // for a value outside int. It also precedes the decimal check: "1e999" is reported as
  // out_of_range, "1e9" as not_decimal.
  if (!(whole >= INT_MIN && whole <= INT_MAX)) return whole_value::out_of_range;
  if (!is_plain_decimal(text)) return whole_value::not_decimal;
  *value = static_cast<int>(whole);
  return whole_value::ok;
}

option_status read_thread_count(const char* text, int* value) {
  double read;
  if (!read_real_value(text, &read) || std::isnan(read)) return option_status::not_a_number;
  // Only the value matters here, not its spelling: unlike read_whole_value, this takes "1e2" as
  // 100. Infinity fails the upper bound.
  if (!(read >= 1 && read <= max_thread_count) || read != std::trunc(read))
    return option_status::bad_thread_count;
  *value = static_cast<int>(read);
  return option_status::ok;
}

std::string exact_number_text(double value) {
  if (std::isnan(value)) return "nan";  // a NaN's sign bit means nothing to the reader
  char text[64];
  std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminator, so the end pointer sets the length.
  return std::string(text, written.ptr);
}

option_walk refuse_words_after_options(option_walk walk, int count, const char* const* tokens) {
  // An earlier fault keeps its own status and option, and a walk that read every token has no word
  // left to refuse.
  if (walk.status != option_status::ok || walk.next >= count) return walk;
  walk.status = option_status::not_an_option;
  walk.option = tokens[walk.next];
  // bare_option stays as it was, since bare_range_hint still needs it for the message.
  walk.value = nullptr;
  return walk;
}

std::string bare_range_hint(const option_walk& walk) {
  const bool after_bare_range = walk.bare_option != nullptr && walk.bare_option[1] == 'C';
  return after_bare_range ? "; -C takes a range only as low:high" : "";
}

std::string option_failure_text(const option_walk& walk) {
  const std::string option = walk.option != nullptr ? walk.option : "";
  const std::string named = walk.value != nullptr ? option + " " + walk.value : option;
  // The label is what follows "-w": for "-w1x 2" the message reads "Error: -w1x 2: the class label
  // 1x is not a number".
  const std::string at_fault =
      walk.in_label ? "the class label " + option.substr(2) : std::string("the value");
  const std::string thread_rule =
      "a whole number from 1 to " + std::to_string(max_thread_count) + "\n";
  switch (walk.status) {
    case option_status::ok:
      return "";
    case option_status::missing_value:
      // The classic options say nothing (the usage text follows); -n was
      // added with a message for every way its value can be wrong.
      if (option.size() >= 2 && option[1] == 'n')
        return "Error: " + option + " needs a thread count, " + thread_rule;
      return "";
    case option_status::unknown_option:
      return "Error: unknown option " + option + "\n";
    case option_status::bad_fold_count:
      return "n-fold cross validation: n must >= 2\n";
    case option_status::not_a_number:
      return "Error: " + named + ": " + at_fault + " is not a number\n";
    case option_status::out_of_range:
      return "Error: " + named + ": " + at_fault + " is outside the integer range\n";
    case option_status::not_decimal:
      return "Error: " + named + ": " + at_fault + " must be written in plain decimal digits\n";
    case option_status::bad_thread_count:
      return "Error: " + named + ": the thread count must be " + thread_rule;
    case option_status::conflicting_options:
      return "Error: " + named + ": decision values and probabilities cannot be written together\n";
    case option_status::bad_cost_range:
      return "Error: " + named +
             ": the cost range must be low:high with finite costs 0 < low <= high (either side may "
             "be left out)\n";
    case option_status::not_an_option:
      return "Error: " + option + " is not an option (options begin with '-')" +
             bare_range_hint(walk) + "\n";
  }
  // Reached only by a status that matches no case above; a new enumerator needs its own case or
  // its refusal prints nothing.
  return "";
}

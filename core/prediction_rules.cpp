/*
 * Reads prediction options, fits test rows to a model's feature range, and formats scores and
 * accuracies as text. A caller takes a row_fit from the model, sizes a buffer with
 * fitted_row_capacity, and lets fit_row copy the row and end_fitted_row close it. Score lines are
 * built in a string by the append functions, and the write functions send that same text to a
 * file, so both routes give identical bytes.
 */
#include "core/prediction_rules.h"

#include <cstdio>

void set_default_predict_options(predict_options* options) {
  set_option_defaults(option_target{nullptr, options});
}

option_walk walk_predict_option_tokens(predict_options* options, front_end end, int count,
                                       const char* const* tokens) {
  option_walk walk = walk_option_table(end, option_target{nullptr, options}, count, tokens);
  // Checked once the walk is through, so that a later -d 0 can still take
  // back an earlier -d 1; the fault names the last -d. Every prediction
  // option takes a value, so the options stand at the even positions.
  if (walk.status == option_status::ok && options->probability != 0 && options->decision != 0) {
    // walk.next is one past the last value, so next - 2 is the last option. For -d 1 -b 1 it is 4:
    // j = 2 finds -b and is passed over, j = 0 finds -d.
    for (int j = walk.next - 2; j >= 0; j -= 2) {
      if (tokens[j][1] == 'd')
        return option_walk{option_status::conflicting_options,
                           walk.next,
                           tokens[j],
                           tokens[j + 1],
                           false,
                           nullptr};
    }
  }
  return walk;
}

row_fit row_fit_for(const classifier* model) {
  return row_fit{classifier_nr_feature(model), model->bias};
}

std::size_t fitted_row_capacity(std::size_t stored_entries, const row_fit& fit) {
  // A negative limit becomes 0 here, since the cast would turn it into a huge size.
  const std::size_t kept = static_cast<std::size_t>(fit.feature_limit > 0 ? fit.feature_limit : 0);
  // The 2 covers the bias and end entries, and is added even when the model has no bias: 3 stored
  // entries under a limit of 10 give 5.
  return (stored_entries < kept ? stored_entries : kept) + 2;
}

feature_entry* end_fitted_row(const row_fit& fit, feature_entry* out) {
  // A bias of exactly 0 still gets its entry; only a negative one means none.
  if (fit.bias >= 0) *out++ = feature_entry{fit.feature_limit + 1, fit.bias};
  out->index = -1;
  return out + 1;
}

feature_entry* fit_row(const row_fit& fit, const feature_entry* row, feature_entry* out) {
  // Relies on ascending indices, as the copy ends at the first index above the limit: with limit
  // 5, a row 2, 7, 3 would lose feature 3 as well.
  for (; row->index != -1 && row_fit_keeps(fit, row->index); ++row) *out++ = *row;
  return end_fitted_row(fit, out);
}

const char* probability_refusal(const classifier* model) {
  const solver_kind_info* kind = find_solver_kind(model->params.solver_type);
  if ((kind != nullptr && kind->probabilities) || model->sigmoid != nullptr) return nullptr;
  return "probability output is only supported for logistic regression\n";
}

void write_score_header(std::FILE* file, const int* column_labels, int columns) {
  std::fputs("labels", file);
  for (int k = 0; k < columns; ++k) std::fprintf(file, " %d", column_labels[k]);
  std::fputc('\n', file);
}

namespace {

// printf's text for one value, so that a buffer holds what the stream would.
void append_formatted(std::string* text, const char* format, double value) {
  char number[32];  // %.17g of a double: at most 24 characters and the blank
  // snprintf returns the length without the terminating null, which is exactly what is appended.
  const int length = std::snprintf(number, sizeof number, format, value);
  text->append(number, static_cast<std::size_t>(length));
}

void append_scores(std::string* text, const double* scores, int columns) {
  // The blank leads each score, so the label before it needs no separator and the line ends
  // without a trailing blank.
  for (int k = 0; k < columns; ++k) append_formatted(text, " %.17g", scores[k]);
  text->push_back('\n');
}

void write_text(std::FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

void append_score_line(std::string* text, int label, const double* scores, int columns) {
  text->append(std::to_string(label));
  append_scores(text, scores, columns);
}

void write_score_line(std::FILE* file, int label, const double* scores, int columns) {
  // The line is completed in memory first and goes out in one fwrite.
  std::string line;
  append_score_line(&line, label, scores, columns);
  write_text(file, line);
}

void append_value_line(std::string* text, double value) {
  append_formatted(text, "%.17g\n", value);
}

void write_value_line(std::FILE* file, double value) {
  std::string line;
  append_value_line(&line, value);
  write_text(file, line);
}

std::string score_file_name(const std::string& name) {
  const bool plain =
      !name.empty() && name[0] != '"' && name.find_first_of(" \t\n\v\f\r") == std::string::npos;
  // A quote further inside does not force quoting: a"b is written unchanged.
  if (plain) return name;
  std::string quoted = "\"";
  // A name "x with a leading quote becomes """x": the opening quote, the doubled one, x, and the
  // closing quote.
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

void write_score_header(std::FILE* file, const std::vector<std::string>& column_names) {
  std::fputs("labels", file);
  for (const std::string& name : column_names)
    std::fprintf(file, " %s", score_file_name(name).c_str());
  std::fputc('\n', file);
}

void append_score_line(std::string* text, const std::string& name, const double* scores,
                       int columns) {
  text->append(score_file_name(name));
  append_scores(text, scores, columns);
}

void write_score_line(std::FILE* file, const std::string& name, const double* scores, int columns) {
  std::string line;
  append_score_line(&line, name, scores, columns);
  write_text(file, line);
}

double cross_validation_accuracy(const sample_set* samples, const int* predicted_labels) {
  int correct = 0;
  for (int s = 0; s < samples->count; ++s) correct += predicted_labels[s] == samples->labels[s];
  // 100.0 makes the whole expression floating point; 7 correct of 8 give 700 / 8 = 87.5.
  return 100.0 * correct / samples->count;
}

double prediction_accuracy(std::size_t correct, std::size_t count) {
  // Both counts are converted before the division, which in integers would give 0 for anything
  // short of all correct.
  return static_cast<double>(correct) / static_cast<double>(count) * 100;
}

std::string cross_validation_accuracy_line(double accuracy) {
  char line[64];
  // %g keeps six significant digits, so two correct of three print as 66.6667%.
  std::snprintf(line, sizeof line, "Cross Validation Accuracy = %g%%\n", accuracy);
  return line;
}

// kelp-predict [-b 0|1] [-d 0|1] [-n threads] test_file model_file output_file
//
// Applies a classifier text file (written by kelp-train) to an SVMlight file:
// one predicted label per line of output_file, and the accuracy against the
// file's labels on stdout. With -b 1 and a logistic-regression model each line
// also carries the class probabilities, with -d 1 (any model) the decision
// values, after a header naming the class of each column. Test rows are
// fitted to the model by the core's rule (core/prediction_rules.h), as
// MATLAB's predict fits them. A model of class names (kelp-train -N, or train
// on a cellstr) reads the test file's labels as names, writes names where
// labels stand (quoted where a name is not one field, core/prediction_rules.h)
// and counts a test name that no class has as wrong. A regression model (-s 9
// to 11) reads the test file's first tokens as real targets, writes each
// predicted value (%.17g, so that it reads back as the same double) and
// prints the mean squared error and the squared correlation coefficient
// instead of the accuracy; -d 1 changes nothing there (the value is the
// decision value), and -b 1 is refused as for any model without
// probabilities, with the plain output.
// Exit status 0 on success, 1 on any failure, with the reason on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/class_names.h"
#include "core/classifier_file.h"
#include "core/prediction_batch.h"
#include "core/prediction_rules.h"
#include "core/regression_measures.h"
#include "core/svmlight_reader.h"
#include "core/usage_text.h"
#include "tools/sigint_poll.h"
#include "tools/tool_main.h"

namespace {

int usage() {
  std::fputs(usage_text(front_end::kelp_predict).c_str(), stderr);
  return 1;
}

// Owns what a run holds, so that every exit path frees it.
struct prediction_run {
  predict_options options{};
  const char* test_path = nullptr;
  const char* model_path = nullptr;
  const char* output_path = nullptr;
  classifier* model = nullptr;
  svmlight_data data{};
  atomic_file output;  // an output not committed is removed, the old file kept
  prediction_run() { set_default_predict_options(&options); }
  ~prediction_run() {
    if (model != nullptr) release_classifier(model);
    release_svmlight_data(&data);
  }
  prediction_run(const prediction_run&) = delete;
  prediction_run& operator=(const prediction_run&) = delete;
};

// The options through the core's prediction walk, then exactly three file
// names. False after printing why and the usage text.
bool read_command_line(int argc, char** argv, prediction_run* run) {
  option_walk walk =
      walk_predict_option_tokens(&run->options, front_end::kelp_predict, argc - 1, argv + 1);
  if (walk.status != option_status::ok) {
    std::fputs(option_failure_text(walk).c_str(), stderr);
    usage();
    return false;
  }
  const int first_file = 1 + walk.next;
  if (argc - first_file != 3) {
    usage();
    return false;
  }
  run->test_path = argv[first_file];
  run->model_path = argv[first_file + 1];
  run->output_path = argv[first_file + 2];
  return true;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Says why a model cannot be read: the system's reason when the file cannot
// be opened or read (missing, unreadable, a directory), or, for a malformed
// file, the reader's own line followed by the classic "can't read" line.
bool load_model(prediction_run* run) {
  std::string error;
  run->model = read_classifier_file(run->model_path, &error);
  if (run->model != nullptr) return true;
  const std::string path = run->model_path;
  const std::string cannot_open = path + ": cannot open: ";
  const std::string cannot = path + ": cannot ";
  if (starts_with(error, cannot_open)) {
    std::fprintf(stderr, "Error: can't open model file %s: %s\n", run->model_path,
                 error.c_str() + cannot_open.size());
  } else if (starts_with(error, cannot)) {  // cannot read, cannot close
    const std::size_t reason = error.find(": ", cannot.size());
    std::fprintf(stderr, "Error: can't read model file %s: %s\n", run->model_path,
                 reason == std::string::npos ? error.c_str() : error.c_str() + reason + 2);
  } else {
    // "path:line: reason": the reason alone, as the reader printed it before.
    const std::size_t line_end = error.find(": ", path.size() + 1);
    const char* reason =
        line_end == std::string::npos ? error.c_str() : error.c_str() + line_end + 2;
    std::fprintf(stderr, "%s\nError: can't read model file %s\n", reason, run->model_path);
  }
  return false;
}

// A names model's test labels are names, given the model's codes; a
// regression model's are real targets.
bool load_test_set(prediction_run* run) {
  std::string error;
  const bool named = run->model->class_names != nullptr;
  const task_kind task = is_regression_type(run->model->params.solver_type)
                             ? task_kind::regression
                             : task_kind::classification;
  std::vector<std::string> names;
  if (!read_svmlight_file(run->test_path, -1, &run->data, &error, nullptr, run->options.nr_thread,
                          named ? &names : nullptr, task)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return false;
  }
  if (named) {
    const std::vector<int> codes = codes_of_names(run->model, names);
    std::copy(codes.begin(), codes.end(), run->data.samples.labels);
  }
  return true;
}

bool open_output(prediction_run* run) {
  std::string reason;
  if (!run->output.open(run->output_path, &reason)) {
    std::fprintf(stderr, "Error: can't open output file %s: %s\n", run->output_path,
                 reason.c_str());
    return false;
  }
  return true;
}

// What each output line carries after the label.
batch_scores chosen_scores(prediction_run* run) {
  const bool regression = is_regression_type(run->model->params.solver_type);
  if (run->options.decision != 0 && !regression) return batch_scores::decision_values;
  if (run->options.probability == 0) return batch_scores::none;
  if (const char* refusal = probability_refusal(run->model)) {
    std::fputs(refusal, stderr);
    return batch_scores::none;
  }
  return batch_scores::probabilities;
}

// One line per test row, after a header naming the class of each score column
// (probabilities: one per class; decision values: one per weight column, so a
// two-class model other than -s 4 has a single one, that of its first label);
// returns how many rows got their own label. Decision values are printed with
// 17 digits, so that ranks and ties (AUC) are those of the scores themselves;
// probabilities keep the %g they always had. The lines are made in chunks on
// -n's threads (core/prediction_batch.h), the serial mode's on its one.
std::size_t write_predictions(const prediction_run& run, batch_scores scores) {
  const classifier* model = run.model;
  const sample_set& tests = run.data.samples;
  std::FILE* output = run.output.stream();
  const int score_count = batch_predictor(model, scores).score_count();
  // A names model's column k is class k's, as for labels; predicted codes are
  // written as their names, and the label 0 of a model without classes as the
  // empty name (name_of_code's rule).
  const bool named = model->class_names != nullptr;
  const names_by_code name_of(model);
  if (scores != batch_scores::none && named)
    write_score_header(
        output, std::vector<std::string>(model->class_names, model->class_names + score_count));
  else if (scores != batch_scores::none)
    write_score_header(output, model->label, score_count);
  auto chunk = [&](const solve_context& context, std::size_t first, std::size_t last,
                   std::string* text) {
    batch_predictor predictor(model, scores);
    auto append_line = [&](std::size_t, int label, const double* values) {
      if (scores == batch_scores::decision_values && named)
        return append_score_line(text, name_of(label), values, score_count);
      if (scores == batch_scores::decision_values)
        return append_score_line(text, label, values, score_count);
      text->append(named ? score_file_name(name_of(label)) : std::to_string(label));
      char number[32];
      for (int k = 0; k < score_count; ++k)
        text->append(number, static_cast<std::size_t>(
                                 std::snprintf(number, sizeof number, " %g", values[k])));
      text->push_back('\n');
    };
    return predict_rows(context, predictor, first, last, tests.labels,
                        fitted_sample_rows(model, tests, first, last), append_line);
  };
  return predict_in_chunks(sigint_context(), run.options.nr_thread,
                           static_cast<std::size_t>(tests.count),
                           prediction_chunk_rows(score_count), chunk, output);
}

// A regression model's lines: its predicted value per test row. The values
// are kept for the measures against the file's targets, taken in row order
// once all are made, so that they are the serial mode's bits for every -n.
regression_measures write_values(const prediction_run& run) {
  const classifier* model = run.model;
  const sample_set& tests = run.data.samples;
  std::vector<double> values(static_cast<std::size_t>(tests.count));
  auto chunk = [&](const solve_context& context, std::size_t first, std::size_t last,
                   std::string* text) {
    batch_predictor predictor(model, batch_scores::none);
    return predict_rows(context, predictor, first, last, static_cast<const double*>(nullptr),
                        fitted_sample_rows(model, tests, first, last),
                        [&](std::size_t i, int, const double*) {
                          values[i] = predictor.predicted_value();
                          append_value_line(text, values[i]);
                        });
  };
  predict_in_chunks(sigint_context(), run.options.nr_thread, values.size(),
                    prediction_chunk_rows(0), chunk, run.output.stream());
  return measure_regression(tests.targets, values.data(), tests.count);
}

bool close_output(prediction_run* run) {
  std::string reason;
  if (!run->output.commit(&reason)) {
    std::fprintf(stderr, "Error: can't write output file %s: %s\n", run->output_path,
                 reason.c_str());
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  prediction_run run;
  if (!read_command_line(argc, argv, &run) || !load_model(&run)) return 1;
  const batch_scores scores = chosen_scores(&run);
  if (!load_test_set(&run) || !open_output(&run)) return 1;
  if (is_regression_type(run.model->params.solver_type)) {
    const regression_measures measures = write_values(run);
    if (!close_output(&run)) return 1;
    // An empty test file gives nan for both: no value is a fit of no targets.
    std::fputs(prediction_measure_lines(measures).c_str(), stdout);
    return 0;
  }
  std::size_t correct = write_predictions(run, scores);
  if (!close_output(&run)) return 1;
  const std::size_t count = static_cast<std::size_t>(run.data.samples.count);
  // An empty test file has no accuracy to speak of; 0% reads better than nan.
  double accuracy = count == 0 ? 0.0 : prediction_accuracy(correct, count);
  std::printf("Accuracy = %g%% (%zu/%zu)\n", accuracy, correct, count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_guarded(run, argc, argv); }

// kelp-predict [-b 0|1] test_file model_file output_file
//
// Applies a classifier text file (written by kelp-train) to an SVMlight file:
// one predicted label per line of output_file, and the accuracy against the
// file's labels on stdout. With -b 1 and a logistic-regression model each line
// also carries the class probabilities, after a header naming the classes.
// Test rows are cut to the model as MATLAB's predict cuts them: features
// beyond nr_feature are dropped and the bias entry goes at nr_feature + 1.
// Exit status 0 on success, 1 on any failure, with the reason on stderr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/classifier_file.h"
#include "core/prediction.h"
#include "core/svmlight_reader.h"

namespace {

const char usage_text[] =
    "Usage: kelp-predict [options] test_file model_file output_file\n"
    "options:\n"
    "-b probability_estimates : whether to output probability estimates, 0 or 1 (default 0);\n"
    "\tonly for logistic regression models (-s 0)\n";

int usage() {
  std::fputs(usage_text, stderr);
  return 1;
}

// Owns what a run holds, so that every exit path frees it.
struct prediction_run {
  classifier* model = nullptr;
  svmlight_data data{};
  std::FILE* output = nullptr;
  prediction_run() = default;
  ~prediction_run() {
    if (model != nullptr) release_classifier(model);
    release_svmlight_data(&data);
    if (output != nullptr) std::fclose(output);
  }
  prediction_run(const prediction_run&) = delete;
  prediction_run& operator=(const prediction_run&) = delete;
};

// The row as the model sees it: the features up to nr_feature (indices ascend,
// so the first one beyond ends the copy), then the bias entry when the model
// has one, then the terminator. out has room for the row plus two entries.
void fit_row_to_model(const feature_entry* row, const classifier* model, feature_entry* out) {
  for (; row->index != -1 && row->index <= model->nr_feature; ++row) *out++ = *row;
  if (model->bias >= 0) *out++ = feature_entry{model->nr_feature + 1, model->bias};
  out->index = -1;
}

int run(int argc, char** argv) {
  int probability = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i += 2) {
    if (i + 1 >= argc) return usage();
    if (argv[i][1] != 'b') {
      std::fputs("unknown option\n", stderr);
      return usage();
    }
    probability = std::atoi(argv[i + 1]);  // any non-zero value asks, as in MATLAB
  }
  if (argc - i != 3) return usage();
  const char* test_path = argv[i];
  const char* model_path = argv[i + 1];
  const char* output_path = argv[i + 2];
  prediction_run run;

  // read_classifier_file says nothing about a file it cannot open; say why.
  if (std::FILE* probe = std::fopen(model_path, "r")) {
    std::fclose(probe);
  } else {
    std::fprintf(stderr, "Error: can't open model file %s: %s\n", model_path, std::strerror(errno));
    return 1;
  }
  run.model = read_classifier_file(model_path);
  if (run.model == nullptr) {
    std::fprintf(stderr, "Error: can't read model file %s\n", model_path);
    return 1;
  }
  const classifier* model = run.model;
  if (probability != 0 && model->params.solver_type != L2_LR) {
    std::fputs("probability output is only supported for logistic regression\n", stderr);
    probability = 0;
  }

  std::string error;
  if (!read_svmlight_file(test_path, -1, &run.data, &error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  run.output = std::fopen(output_path, "w");
  if (run.output == nullptr) {
    std::fprintf(stderr, "Error: can't open output file %s: %s\n", output_path,
                 std::strerror(errno));
    return 1;
  }

  const sample_set& tests = run.data.samples;
  std::size_t longest_row = 0;
  for (int s = 0; s < tests.count; ++s) {
    std::size_t length = 0;
    while (tests.rows[s][length].index != -1) ++length;
    if (length > longest_row) longest_row = length;
  }
  std::vector<feature_entry> row(longest_row + 2);
  std::vector<double> probabilities(model->nr_class > 2 ? model->nr_class : 2);

  if (probability != 0) {
    std::fputs("labels", run.output);
    for (int k = 0; k < model->nr_class; ++k) std::fprintf(run.output, " %d", model->label[k]);
    std::fputc('\n', run.output);
  }
  int correct = 0;
  for (int s = 0; s < tests.count; ++s) {
    fit_row_to_model(tests.rows[s], model, row.data());
    int label;
    if (probability != 0) {
      label = predict_probabilities(model, row.data(), probabilities.data());
      std::fprintf(run.output, "%d", label);
      for (int k = 0; k < model->nr_class; ++k) std::fprintf(run.output, " %g", probabilities[k]);
      std::fputc('\n', run.output);
    } else {
      label = predict_label(model, row.data());
      std::fprintf(run.output, "%d\n", label);
    }
    correct += label == tests.labels[s];
  }
  std::FILE* output = run.output;
  run.output = nullptr;
  bool write_failed = std::ferror(output) != 0;
  if (std::fclose(output) != 0 || write_failed) {
    std::fprintf(stderr, "Error: can't write output file %s\n", output_path);
    return 1;
  }
  // An empty test file has no accuracy to speak of; 0% reads better than nan.
  double accuracy = tests.count == 0 ? 0.0 : static_cast<double>(correct) / tests.count * 100;
  std::printf("Accuracy = %g%% (%d/%d)\n", accuracy, correct, tests.count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Error: out of memory\n", stderr);
    return 1;
  }
}

// kelp-train [options] training_file [model_file]
//
// Trains a classifier on an SVMlight file and writes it as a classifier text
// file, or with -v n prints the n-fold cross-validation accuracy instead. The
// options are those of MATLAB's train (same token walk, same defaults, the
// generator seeded with 1 so that -v repeats MATLAB's folds), plus -q.
// Exit status 0 on success, 1 on any failure, with the reason on stderr.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/classifier_file.h"
#include "core/cross_validation.h"
#include "core/svmlight_reader.h"
#include "core/training.h"
#include "core/training_options.h"

namespace {

const char usage_text[] =
    "Usage: kelp-train [options] training_file [model_file]\n"
    "options:\n"
    "-s type : set type of solver (default 2)\n"
    "\t0 -- L2 logistic regression\n"
    "\t1 -- L2-loss support vector machines (dual)\n"
    "\t2 -- L2-loss support vector machines (primal)\n"
    "\t3 -- L1-loss support vector machines (dual)\n"
    "\t4 -- multi-class support vector machines from Crammer and Singer\n"
    "\t5 -- L2 regularized least squares\n"
    "\t6 -- L2 exponential loss\n"
    "-c cost : set the parameter C (default 1)\n"
    "-e epsilon : set tolerance of termination criterion (default 0.01)\n"
    "\t-s 0, 2, 5 and 6\n"
    "\t\t|f'(w)|_2 <= eps*min(pos,neg)/l*|f'(w0)|_2,\n"
    "\t\twhere f is the primal function\n"
    "\t-s 1, 3 and 4\n"
    "\t\tDual maximal violation <= eps\n"
    "-B bias : if bias >= 0, instance x becomes [x; bias]; if < 0, no bias term added (default 1)\n"
    "-wi weight : weights adjust the parameter C of class i (-w1 2 doubles C for label 1)\n"
    "-v n : n-fold cross validation mode (no model file is written)\n"
    "-q : quiet mode (no solver progress)\n"
    "The model file defaults to the training file's base name followed by .model,\n"
    "in the current directory.\n";

int usage() {
  std::fputs(usage_text, stderr);
  return 1;
}

// Sends standard output (where the solvers print their progress) to /dev/null
// until restored; the core's warnings go to standard error and stay visible.
class silenced_stdout {
 public:
  explicit silenced_stdout(bool active) {
    if (!active) return;
    std::fflush(stdout);
    int null_device = open("/dev/null", O_WRONLY);
    saved_ = dup(STDOUT_FILENO);
    if (null_device >= 0 && saved_ >= 0) dup2(null_device, STDOUT_FILENO);
    if (null_device >= 0) close(null_device);
  }
  ~silenced_stdout() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  silenced_stdout(const silenced_stdout&) = delete;
  silenced_stdout& operator=(const silenced_stdout&) = delete;

 private:
  int saved_ = -1;
};

// Owns what a run holds, so that every exit path frees it.
struct training_run {
  train_options options;
  svmlight_data data{};
  training_run() { set_default_options(&options); }
  ~training_run() {
    release_params(&options.params);
    release_svmlight_data(&data);
  }
  training_run(const training_run&) = delete;
  training_run& operator=(const training_run&) = delete;
};

std::string default_model_path(const char* training_path) {
  const char* slash = std::strrchr(training_path, '/');
  return std::string(slash == nullptr ? training_path : slash + 1) + ".model";
}

int run(int argc, char** argv) {
  std::srand(1);  // as MATLAB's train: folds and solver orderings repeat exactly
  training_run run;

  // Split the leading options into the value pairs the shared walk expects,
  // taking out -q, which has no value. The first token that is not an option
  // is the training file.
  bool quiet = false;
  std::vector<const char*> tokens;
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    if (argv[i][1] == 'q') {
      quiet = true;
      ++i;
      continue;
    }
    tokens.push_back(argv[i++]);
    if (i < argc) tokens.push_back(argv[i++]);
  }
  switch (apply_option_tokens(&run.options, static_cast<int>(tokens.size()), tokens.data())) {
    case option_status::ok:
      break;
    case option_status::missing_value:
      return usage();
    case option_status::unknown_option:
      std::fputs("unknown option\n", stderr);
      return usage();
    case option_status::bad_fold_count:
      std::fputs("n-fold cross validation: n must >= 2\n", stderr);
      return usage();
  }
  set_default_tolerance(&run.options);
  if (argc - i < 1 || argc - i > 2) return usage();
  if (!bias_is_usable(run.options.bias)) {
    std::fprintf(stderr, "Error: bias %g is not a finite number\n", run.options.bias);
    return 1;
  }
  const char* training_path = argv[i];
  const std::string model_path = argc - i == 2 ? argv[i + 1] : default_model_path(training_path);

  std::string error;
  if (!read_svmlight_file(training_path, run.options.bias, &run.data, &error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  const sample_set* samples = &run.data.samples;
  const solver_params* params = &run.options.params;
  if (const char* invalid = validate_params(samples, params)) {
    std::fprintf(stderr, "Error: %s\n", invalid);
    return 1;
  }
  // An empty set would train a model without classes (it predicts 0 for
  // everything) or give a 0/0 accuracy: refuse it instead.
  if (samples->count == 0) {
    std::fprintf(stderr, "Error: %s holds no samples\n", training_path);
    return 1;
  }

  silenced_stdout silence(quiet);
  if (run.options.cv_enabled) {
    std::vector<int> predicted(samples->count);
    cross_validate(samples, params, run.options.fold_count, predicted.data());
    int correct = 0;
    for (int s = 0; s < samples->count; ++s) correct += predicted[s] == samples->labels[s];
    silence.restore();
    std::printf("Cross Validation Accuracy = %g%%\n", 100.0 * correct / samples->count);
    return 0;
  }
  classifier* model = train_classifier(samples, params);
  silence.restore();
  int written = write_classifier_file(model_path.c_str(), model);
  release_classifier(model);
  if (written != 0) {
    std::fprintf(stderr, "Error: can't save model to file %s\n", model_path.c_str());
    return 1;
  }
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

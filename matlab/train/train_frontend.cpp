#include "matlab/train/train_frontend.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/prediction_rules.h"
#include "matlab/mex_arguments.h"

void release_training_data(training_data* data) {
  std::free(data->set.labels);
  std::free(data->set.rows);
  std::free(data->entry_storage);
  data->set.labels = nullptr;
  data->set.rows = nullptr;
  data->entry_storage = nullptr;
}

void print_train_usage() {
  mexPrintf(
      "%s",
      "Usage: model = train(training_label_vector, training_instance_matrix, 'planora_options', "
      "'col');\n"
      "planora_options:\n"
      "-s type : set type of solver (default 2)\n"
      "\t0 -- L2 logistic regression\n"
      "\t1 -- L2-loss support vector machines (dual)\n"
      "\t2 -- L2-loss support vector machines (primal)\n"
      "\t3 -- L1-loss support vector machines (dual)\n"
      "\t4 -- multi-class support vector machines from Crammer and Singer\n"
      "   5 -- L2 regularized least squares\n"
      "   6 -- L2 exponential loss\n"
      "-c cost : set the parameter C (default 1)\n"
      "-e epsilon : set tolerance of termination criterion\n"
      "\t-s 0 and 2\n"
      "\t\t|f'(w)|_2 <= eps*min(pos,neg)/l*|f'(w0)|_2,\n"
      "\t\twhere f is the primal function, (default 0.01)\n"
      "\t-s 1, 3, and 4\n"
      "\t\tDual maximal violation <= eps; similar to dunvik (default 0.01)\n"
      "-B bias : if bias >= 0, instance x becomes [x; bias]; if < 0, no bias term added (default "
      "1)\n"
      "-wi weight: weights adjust the parameter C of different classes (see README for details)\n"
      "-v n: n-fold cross validation mode\n"
      "\t[accuracy, labels, scores] = train(...) also gives each sample's out-of-fold label and "
      "scores\n"
      "-C [low:high]: search C over low, 2*low, ..., high by cross validation (the folds of -v n, "
      "default 5;\n"
      "\tlow derived from the data and high 1024 unless given); best = [C, accuracy], [best, "
      "table] = train(...)\n"
      "-n threads: parallel mode with this many threads, 1 to 1024 (default: serial mode)\n"
      "-q : quiet mode (no solver progress)\n"
      "col:\n"
      "\tif 'col' is setted, training_instance_matrix is parsed in column format, otherwise is in "
      "row format\n");
}

void empty_result(mxArray* plhs[]) { plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL); }

double cross_validation_accuracy(const sample_set* samples, const solver_params* params,
                                 int fold_count, int nr_thread) {
  std::vector<int> predicted(static_cast<std::size_t>(samples->count));
  cross_validate(samples, params, fold_count, predicted.data(), nr_thread);
  return cross_validation_accuracy(samples, predicted.data());
}

int parse_train_options(int nrhs, const mxArray* prhs[], train_options* options) {
  set_default_options(options);
  if (nrhs <= 1) return 1;
  if (nrhs == 4) {
    std::string word;
    if (!read_text_argument(prhs[3], "the 4th argument ('col')", &word)) return 1;
    options->column_format = is_column_word(word);
  }
  if (nrhs >= 3) {
    std::string text;
    if (!read_text_argument(prhs[2], "the option text (3rd argument)", &text)) return 1;
    std::vector<std::string> tokens = split_at_spaces(text);
    std::vector<const char*> pointers = token_pointers(tokens);
    option_walk walk =
        walk_option_tokens(options, static_cast<int>(pointers.size()), pointers.data());
    if (walk.status != option_status::ok) {
      mexPrintf("%s", option_failure_text(walk).c_str());
      return 1;
    }
    // -o names kelp-train's result file; train returns the results instead.
    if (options->result_path != nullptr) {
      options->result_path = nullptr;  // it pointed into tokens
      mexPrintf("unknown option\n");
      return 1;
    }
  }
  set_default_tolerance(options);
  return 0;
}

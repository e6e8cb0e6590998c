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
  cross_validate({samples, params, execution_of_threads(nr_thread)}, fold_count, predicted.data());
  return cross_validation_accuracy(samples, predicted.data());
}

namespace {

// The text of a character row, or "" for anything else: for a look at an
// argument before its own check reports what is wrong with it.
std::string text_or_empty(const mxArray* argument) {
  if (!mxIsChar(argument)) return "";
  std::vector<char> buffer(mxGetN(argument) + 1);
  if (mxGetString(argument, buffer.data(), static_cast<mwSize>(buffer.size())) != 0) return "";
  return std::string(buffer.data());
}

// train(y, X, 'Learner', 'logistic') or (..., 'Weights', w): a name where the
// option text belongs and its value where 'col' does. Refused as the form it
// is, rather than as a word that is not an option and a 4th argument that is
// not 'col'.
bool refuse_name_value_pair(int nrhs, const mxArray* prhs[]) {
  if (nrhs != 4) return false;
  const std::vector<std::string> words = split_at_white_space(text_or_empty(prhs[2]));
  if (words.empty() || words[0][0] == '-' || text_or_empty(prhs[3]) == "col") return false;
  mexPrintf(
      "Error: train takes no name-value arguments ('%s', ...): its options are one text, such "
      "as '-s 0 -c 4', and its 4th argument is 'col'\n",
      words[0].c_str());
  return true;
}

}  // namespace

int parse_train_options(int nrhs, const mxArray* prhs[], train_options* options) {
  set_default_options(options);
  if (nrhs <= 1) return 1;
  if (refuse_name_value_pair(nrhs, prhs)) return 1;
  if (nrhs == 4 && !read_layout_argument(prhs[3], "4th", &options->column_format)) return 1;
  if (nrhs >= 3) {
    std::string text;
    if (!read_text_argument(prhs[2], "the option text (3rd argument)", &text)) return 1;
    std::vector<std::string> tokens = split_at_white_space(text);
    std::vector<const char*> pointers = token_pointers(tokens);
    const int count = static_cast<int>(pointers.size());
    option_walk walk = refuse_words_after_options(
        walk_option_tokens(options, count, pointers.data()), count, pointers.data());
    if (walk.status != option_status::ok) {
      mexPrintf("%s", option_failure_text(walk).c_str());
      return 1;
    }
    // -o names kelp-train's result file; train returns the results instead.
    if (options->result_path != nullptr) {
      int o = 0;  // the option token whose value it is
      while (pointers[o + 1] != options->result_path) ++o;
      options->result_path = nullptr;  // it pointed into tokens
      mexPrintf("Error: unknown option %s\n", pointers[o]);
      return 1;
    }
  }
  set_default_tolerance(options);
  return 0;
}

#include "matlab/train/train_frontend.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/prediction_rules.h"
#include "core/usage_text.h"
#include "matlab/mex_arguments.h"

void release_training_data(training_data* data) {
  std::free(data->set.labels);
  std::free(data->set.rows);
  std::free(data->entry_storage);
  data->set.labels = nullptr;
  data->set.rows = nullptr;
  data->entry_storage = nullptr;
}

void print_train_usage() { mexPrintf("%s", usage_text(front_end::train).c_str()); }

void empty_result(mxArray* plhs[]) { plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL); }

double cross_validation_accuracy(const solve_context& context, const sample_set* samples,
                                 const solver_params* params, int fold_count, int nr_thread) {
  std::vector<int> predicted(static_cast<std::size_t>(samples->count));
  cross_validate({samples, params, execution_of_threads(nr_thread), nullptr, 0, nullptr, &context},
                 fold_count, predicted.data());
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
    option_walk walk = walk_option_tokens(options, front_end::train, count, pointers.data());
    options->result_path = nullptr;  // kelp-train's -o, refused; it pointed into tokens
    if (walk.status != option_status::ok) {
      mexPrintf("%s", option_failure_text(walk).c_str());
      return 1;
    }
  }
  set_default_tolerance(options);
  return 0;
}

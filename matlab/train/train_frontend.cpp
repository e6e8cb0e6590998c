/*
 * Provides the steps around the core that train's entry point calls: reading the arguments into
 * options and inputs, computing a cross-validation accuracy, and releasing the imported set.
 * Parsing first finds where the name-value pairs begin, then reads the positional part, then the
 * pairs, and last settles the options that depend on both.
 */
#include "matlab/train/train_frontend.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/prediction_rules.h"
#include "core/usage_text.h"
#include "matlab/mex_arguments.h"
#include "matlab/train/name_value_arguments.h"

// free accepts null, so a half-built set can be passed; clearing the pointers makes a second call
// harmless.
void release_training_data(training_data* data) {
  std::free(data->set.labels);
  std::free(data->set.targets);
  std::free(data->set.rows);
  std::free(data->entry_storage);
  data->set.labels = nullptr;
  data->set.targets = nullptr;
  data->set.rows = nullptr;
  data->entry_storage = nullptr;
}

void print_train_usage() { mexPrintf("%s", usage_text(front_end::train).c_str()); }

void empty_result(mxArray* plhs[]) { plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL); }

double cross_validation_accuracy(const solve_context& context, const sample_set* samples,
                                 const solver_params* params, int fold_count, int nr_thread,
                                 const fold_split* folds) {
  // One predicted label per sample, filled by the core; the two-argument overload then turns them
  // into the percentage.
  std::vector<int> predicted(static_cast<std::size_t>(samples->count));
  const training_request request{samples, params,  execution_of_threads(nr_thread), nullptr, 0,
                                 nullptr, &context};
  cross_validate(request, split_for(request, fold_count, folds), predicted.data());
  return cross_validation_accuracy(samples, predicted.data());
}

int parse_train_options(int nrhs, const mxArray* prhs[], train_options* options,
                        instance_inputs* inputs) {
  // Comes before the first return, so a failed call leaves defaults behind too.
  set_default_options(options);
  if (nrhs <= 1) return 1;
  // Keeps the full count for the pairs, since nrhs shrinks below. For (y, X, opts, 'col',
  // 'Weights', w) it stays 6 while nrhs becomes 4.
  const int total_arguments = nrhs;
  const int pairs_from = positional_argument_count(nrhs, prhs);
  nrhs = pairs_from;  // the option text and 'col' are read as before the pairs came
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
  if (!read_name_value_arguments(pairs_from, total_arguments, prhs, inputs)) return 1;
  // Must follow the pairs: folds given there reach options here.
  take_given_folds(*inputs, options);
  set_default_tolerance(options);
  return 0;
}

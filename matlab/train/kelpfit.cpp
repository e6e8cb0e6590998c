// kelpfit, called from MATLAB as
//   model = train(training_label_vector, training_instance_matrix, 'options', 'col')
//   [accuracy, labels, scores] = train(..., '-v n ...')   (out-of-fold results)
//   [mse, values, values] = train(..., '-s 9 -v n ...')    (a regression type's)
//   [best, table] = train(..., '-C [low:high] ...')       (search over C)
//   train(..., 'Weights', w, 'Folds', f)   (name-value pairs after the rest)
// Check the arguments, convert, call the core, convert back. Every failure
// prints its message and leaves a 0x0 double as the result; no C++ exception
// reaches the host.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/model_training.h"
#include "core/training.h"
#include "core/training_checks.h"
#include "matlab/class_name_arrays.h"
#include "matlab/data_import.h"
#include "matlab/host_context.h"
#include "matlab/model_struct.h"
#include "matlab/output_slots.h"
#include "matlab/train/name_value_arguments.h"
#include "matlab/train/selection_outputs.h"
#include "matlab/train/train_frontend.h"
#include "mex.h"

namespace {

// The working state of one call. It lives on the stack, so no call sees what
// an earlier one left, and everything is released on every path, exceptions
// included.
struct train_call {
  train_options options{};
  instance_inputs inputs;  // 'Weights' and 'Folds'; the set's weights point into it
  training_data data{};
  classifier* model = nullptr;

  ~train_call() {
    if (model != nullptr) release_classifier(model);
    release_params(&options.params);
    release_training_data(&data);
  }
};

// The outputs this form of call gives: the model; with -v the accuracy and
// the out-of-fold labels and scores (a regression type: the mean squared
// error and the out-of-fold values twice); with -C the best cost and the table.
int max_train_outputs(const train_options& options) {
  if (options.search_cost) return 2;  // best, table
  if (options.cv_enabled) return 3;   // accuracy, out-of-fold labels and scores
  return 1;
}

void train(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  train_call call;
  if (nrhs < 1 || (nrhs > 4 && !takes_name_value_form(nrhs, prhs))) {
    print_train_usage();
    return empty_result(plhs);
  }
  // Labels may be names; import_training_data checks them as such.
  const bool labels_fit = is_data_array(prhs[0]) || is_name_array(prhs[0]);
  if (!labels_fit || (nrhs > 1 && !is_data_array(prhs[1]))) {
    mexPrintf("Error: label vector and instance matrix must be double\n");
    return empty_result(plhs);
  }
  // A complex array is double too, and its value array holds only the real
  // parts: read as it is, the imaginary parts would vanish without a word.
  if (mxIsComplex(prhs[0]) || (nrhs > 1 && mxIsComplex(prhs[1]))) {
    mexPrintf("Error: label vector and instance matrix must be real, not complex\n");
    return empty_result(plhs);
  }
  if (parse_train_options(nrhs, prhs, &call.options, &call.inputs) != 0) {
    print_train_usage();
    return empty_result(plhs);
  }
  // Checked as soon as the options tell the form, before any work is done.
  if (!output_count_fits("train", nlhs, max_train_outputs(call.options))) {
    print_train_usage();
    return empty_result(plhs);
  }

  // The request is checked even when the import failed, so both problems are
  // reported at once.
  int imported = import_training_data(prhs[0], prhs[1], call.options, &call.data);
  std::string problem =
      training_set_problem(front_end::train, call.options, call.data.set, nullptr);
  if (imported == 0 && problem.empty())
    problem = instance_inputs_problem(call.inputs, call.data.set.count, call.options);
  if (!problem.empty()) mexPrintf("Error: %s\n", problem.c_str());
  if (imported != 0 || !problem.empty()) return empty_result(plhs);
  attach_instance_inputs(&call.inputs, &call.data.set, &call.options);
  const fold_split* folds = given_split(call.inputs);

  // -q: no solver progress; the messages above and the core's warnings stay.
  // Ctrl-C ends the solvers with interrupted_error.
  const solve_context context = host_context(call.options.quiet);
  if (call.options.search_cost)
    return cost_search_outputs(context, nlhs, plhs, &call.data.set, call.options, folds);
  if (call.options.cv_enabled && is_regression_type(call.options.params.solver_type))
    return regression_cross_validation_outputs(context, nlhs, plhs, &call.data.set, call.options,
                                               folds);
  if (call.options.cv_enabled && nlhs > 1)
    return out_of_fold_outputs(context, nlhs, plhs, &call.data.set, call.options, folds,
                               call.data.named ? &call.data.names : nullptr);
  if (call.options.cv_enabled) {
    double accuracy =
        cross_validation_accuracy(context, &call.data.set, &call.options.params,
                                  call.options.fold_count, call.options.nr_thread, folds);
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[0]) = accuracy;
    return;
  }
  const training_request request{&call.data.set,
                                 &call.options.params,
                                 execution_of_threads(call.options.nr_thread),
                                 nullptr,
                                 0,
                                 nullptr,
                                 &context};
  call.model =
      train_model(request, call.options, folds, call.data.named ? &call.data.names : nullptr);
  const char* error = classifier_to_struct(plhs, call.model);
  if (error != nullptr)
    mexPrintf("Error: can't convert dunvik model to matrix structure: %s\n", error);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // Every call repeats exactly: folds and solver orderings draw from rand.
  std::srand(call_random_seed);
  run_module_call(plhs, std::max(nlhs, 1), [&] { train(nlhs, plhs, nrhs, prhs); });
}

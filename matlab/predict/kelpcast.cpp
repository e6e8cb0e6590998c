// kelpcast, called from MATLAB as
//   [predicted_label, accuracy, decision_values/prob_estimates] =
//       predict(testing_label_vector, testing_instance_matrix, model, 'options', 'col')
// Check the arguments, rebuild the classifier from its struct, predict. Every
// failure prints its message and leaves 0x0 doubles in the provided slots; no
// C++ exception reaches the host.
#include <algorithm>
#include <string>

#include "core/prediction_rules.h"
#include "matlab/class_name_arrays.h"
#include "matlab/data_import.h"
#include "matlab/host_context.h"
#include "matlab/mex_arguments.h"
#include "matlab/model_struct.h"
#include "matlab/output_slots.h"
#include "matlab/predict/predict_frontend.h"
#include "mex.h"

namespace {

// The classifier of one call, released on every path, exceptions included.
struct predict_call {
  classifier* model = nullptr;
  ~predict_call() {
    if (model != nullptr) release_classifier(model);
  }
};

void fail_with_usage(mxArray* plhs[], int slots) {
  print_predict_usage();
  empty_outputs(plhs, slots);
}

void predict(mxArray* plhs[], int slots, int nrhs, const mxArray* prhs[]) {
  predict_call call;
  bool column_format = false;
  int probability = 0;
  if (!output_count_fits("predict", slots, 3)) return fail_with_usage(plhs, slots);
  if (nrhs < 3 || nrhs > 5) return fail_with_usage(plhs, slots);
  if (nrhs == 5 && !read_layout_argument(prhs[4], "5th", &column_format))  // before the type tests
    return fail_with_usage(plhs, slots);
  // Labels may be names, checked against the model once it is read.
  const bool labels_fit = is_data_array(prhs[0]) || is_name_array(prhs[0]);
  if (!labels_fit || !is_data_array(prhs[1])) {
    mexPrintf("Error: label vector and instance matrix must be double\n");
    return empty_outputs(plhs, slots);
  }
  // A complex array is double too; its value array holds only the real parts.
  if (mxIsComplex(prhs[0]) || mxIsComplex(prhs[1])) {
    mexPrintf("Error: label vector and instance matrix must be real, not complex\n");
    return empty_outputs(plhs, slots);
  }
  if (!mxIsStruct(prhs[2])) {
    mexPrintf("model file should be a struct array\n");
    return empty_outputs(plhs, slots);
  }
  if (nrhs >= 4) {
    std::string text;
    if (!read_text_argument(prhs[3], "the option text (4th argument)", &text))
      return fail_with_usage(plhs, slots);
    std::string failure;
    if (!parse_predict_options(text, &probability, &failure)) {
      mexPrintf("%s", failure.c_str());
      return fail_with_usage(plhs, slots);
    }
  }

  call.model = allocate_array<classifier>(1);
  *call.model = classifier{};
  if (const char* error = struct_to_classifier(call.model, prhs[2])) {
    mexPrintf("Error: can't read model: %s\n", error);
    return empty_outputs(plhs, slots);
  }
  const char* refusal = probability != 0 ? probability_refusal(call.model) : nullptr;
  if (refusal != nullptr) {
    mexPrintf("%s", refusal);
    probability = 0;
  }
  // Ctrl-C ends a long prediction with interrupted_error.
  predict_batch(host_context(false), plhs, slots, prhs, call.model, probability, column_format);
}

}  // namespace

// The host provides max(nlhs, 1) output slots; nothing is stored beyond them.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const int slots = std::max(nlhs, 1);
  run_module_call(plhs, slots, [&] { predict(plhs, slots, nrhs, prhs); });
}

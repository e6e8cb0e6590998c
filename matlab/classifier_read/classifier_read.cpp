// classifier_read, the classifier text file of kelp-train as a MEX function:
//   model = classifier_read(filename)
// model: the struct train returns (model_struct.h), ready for predict. A file
// that cannot be read raises an error naming the file and, for a malformed
// file, the line, after every C++ resource is released.
#include <string>

#include "core/classifier_file.h"
#include "core/owned.h"
#include "mex.h"
#include "model_struct.h"
#include "raised_failure.h"

namespace {

// Fills plhs, or returns the reason it cannot.
std::string read(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 1 || nlhs > 1 || !mxIsChar(prhs[0]))
    return "usage: model = classifier_read(filename)";
  char* name = mxArrayToString(prhs[0]);
  if (name == nullptr) return "the file name must be a character array";
  std::string error;
  classifier_ptr model(read_classifier_file(name, &error));
  mxFree(name);
  if (model == nullptr) return error;
  classifier_to_struct(plhs, model.get());
  return "";
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_raising("kelp:classifier_read", [&] { return read(nlhs, plhs, nrhs, prhs); });
}

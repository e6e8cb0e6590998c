// classifier_write, a trained model as the classifier text file kelp-predict
// reads, as a MEX function:
//   classifier_write(filename, model)
// model: the struct train returns, checked as predict checks it
// (model_struct.h). Weights are written with the file's 16 significant
// digits. A failure raises an error naming the file or the fault in the
// struct, after every C++ resource is released.
#include <string>

#include "core/classifier_file.h"
#include "core/owned.h"
#include "mex.h"
#include "model_struct.h"
#include "raised_failure.h"

namespace {

// Writes the file, or returns the reason it cannot.
std::string write(int nlhs, int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2 || nlhs > 0 || !mxIsChar(prhs[0]))
    return "usage: classifier_write(filename, model)";
  if (!mxIsStruct(prhs[1])) return "the model must be the struct train returns";
  classifier_ptr model(allocate_array<classifier>(1));
  *model = classifier{};
  const char* fault = struct_to_classifier(model.get(), prhs[1]);
  if (fault != nullptr) return fault;
  char* name = mxArrayToString(prhs[0]);
  if (name == nullptr) return "the file name must be a character array";
  const std::string file = name;
  mxFree(name);
  std::string reason;
  if (write_classifier_file(file.c_str(), model.get(), &reason) != 0) {
    return file + ": cannot write: " + reason;
  }
  return "";
}

}  // namespace

void mexFunction(int nlhs, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
  run_raising("kelp:classifier_write", [&] { return write(nlhs, nrhs, prhs); });
}

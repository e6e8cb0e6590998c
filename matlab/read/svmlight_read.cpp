// svmlight_read, the SVMlight reader of the core as a MEX function:
//   labels = svmlight_read(filename)
//   [labels, instances, comments] = svmlight_read(filename)
//   [labels, instances, comments] = svmlight_read(filename, nr_feature)
//   [labels, ...] = svmlight_read(filename, ..., 'names')
//   [targets, ...] = svmlight_read(filename, ..., 'targets')
// labels: l-by-1 double, or with 'names' an l-by-1 cellstr of the label tokens
// taken whole as class names (the reader's names mode), or with 'targets' the
// first tokens as any finite reals (its targets mode, for the regression
// types); instances: l-by-n sparse double, one
// instance per row, n the largest index, or nr_feature, in which case features above it are dropped
// (as predict drops them) so that a test file lines up with its training file; comments: l-by-1
// cell of the texts after '#'. Stored zeros are dropped, as sparse matrices do. The matrix is built
// only when asked for. A reading failure raises an error naming the file and line, as a MATLAB
// reader would: every C++ resource is released before it is raised.
//
// The file is parsed, and the matrix built, on every core of the machine; the
// result does not depend on their number.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/svmlight_reader.h"
#include "instance_matrix.h"
#include "mex.h"
#include "raised_failure.h"

namespace {

struct read_call {
  svmlight_data data{};
  std::vector<std::string> comments;
  std::vector<std::string> names;
  ~read_call() { release_svmlight_data(&data); }
};

// Whether the argument is the given word.
bool is_word(const mxArray* array, const char* wanted) {
  if (!mxIsChar(array)) return false;
  char* word = mxArrayToString(array);
  const bool is = word != nullptr && std::string(word) == wanted;
  if (word != nullptr) mxFree(word);
  return is;
}

// Fills plhs, or returns the reason it cannot.
std::string read(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // A last argument 'names' asks for the names mode, 'targets' for the
  // targets mode (a regression set's real targets, which the label rule
  // refuses); neither is an nr_feature. Only one of them: a set has either.
  const bool names = nrhs >= 2 && is_word(prhs[nrhs - 1], "names");
  const bool targets = !names && nrhs >= 2 && is_word(prhs[nrhs - 1], "targets");
  if (names || targets) --nrhs;
  // More than three outputs would leave one unset, which the host reports
  // only after the file was read, in its own words.
  if (nrhs < 1 || nrhs > 2 || nlhs > 3 || !mxIsChar(prhs[0])) {
    return "usage: [labels, instances, comments] = svmlight_read(filename, nr_feature, 'names' "
           "or 'targets')";
  }
  double limit = -1;
  if (nrhs == 2) {
    if (!mxIsDouble(prhs[1]) || mxGetNumberOfElements(prhs[1]) != 1 || mxIsComplex(prhs[1])) {
      return "nr_feature must be a real scalar";
    }
    limit = mxGetScalar(prhs[1]);
    if (!(limit >= 0 && limit <= 2147483647.0) || limit != std::floor(limit)) {
      return "nr_feature must be a whole number from 0 to 2147483647";
    }
  }
  char* name = mxArrayToString(prhs[0]);
  if (name == nullptr) return "the file name must be a character array";
  read_call call;
  std::string error;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  bool read = read_svmlight_file(name, -1, &call.data, &error, nlhs >= 3 ? &call.comments : nullptr,
                                 cores, names ? &call.names : nullptr,
                                 targets ? task_kind::regression : task_kind::classification);
  mxFree(name);
  if (!read) return error;

  const sample_set& set = call.data.samples;
  const mwSize count = static_cast<mwSize>(set.count);
  if (names) {
    plhs[0] = mxCreateCellMatrix(count, 1);
    for (mwSize i = 0; i < count; ++i) mxSetCell(plhs[0], i, mxCreateString(call.names[i].c_str()));
  } else {
    plhs[0] = mxCreateDoubleMatrix(count, 1, mxREAL);
    double* labels = mxGetPr(plhs[0]);
    for (int i = 0; i < set.count; ++i) labels[i] = targets ? set.targets[i] : set.labels[i];
  }

  if (nlhs >= 3) {
    plhs[2] = mxCreateCellMatrix(count, 1);
    for (mwSize i = 0; i < count; ++i)
      mxSetCell(plhs[2], i, mxCreateString(call.comments[i].c_str()));
  }
  if (nlhs >= 2) {
    const mwSize width = static_cast<mwSize>(limit >= 0 ? limit : call.data.max_index);
    std::string failure = make_instance_matrix(call.data, width, cores, &plhs[1]);
    if (!failure.empty()) return failure;
  }
  return "";
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_raising("kelp:svmlight_read", [&] { return read(nlhs, plhs, nrhs, prhs); });
}

// svmlight_read, the SVMlight reader of the core as a MEX function:
//   [labels, instances, comments] = svmlight_read(filename)
//   [labels, instances, comments] = svmlight_read(filename, nr_feature)
// labels: l-by-1 double; instances: l-by-n sparse double, one instance per row,
// n the largest index, or nr_feature (a larger index is an error) so that a
// test file lines up with its training file; comments: l-by-1 cell of the
// texts after '#'. Stored zeros are dropped, as sparse matrices do. A reading
// failure raises an error naming the file and line, as a MATLAB reader would:
// every C++ resource is released before it is raised.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "mex.h"

namespace {

struct read_call {
  svmlight_data data{};
  std::vector<std::string> comments;
  ~read_call() { release_svmlight_data(&data); }
};

// Fills plhs, or returns the reason it cannot.
std::string read(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || nrhs > 2 || !mxIsChar(prhs[0])) {
    return "usage: [labels, instances, comments] = svmlight_read(filename, nr_feature)";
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
  bool read =
      read_svmlight_file(name, -1, &call.data, &error, nlhs >= 3 ? &call.comments : nullptr);
  std::string file = name;
  mxFree(name);
  if (!read) return error;

  const sample_set& set = call.data.samples;
  const mwSize count = static_cast<mwSize>(set.count);
  mwSize width = static_cast<mwSize>(call.data.max_index);
  if (limit >= 0) {
    if (call.data.max_index > limit) {
      return file + " has feature index " + std::to_string(call.data.max_index) +
             ", above nr_feature " + std::to_string(static_cast<long long>(limit));
    }
    width = static_cast<mwSize>(limit);
  }

  // The rows are the instances, the sparse matrix stores columns: count the
  // non-zeros of each column, then place every row's entries in row order,
  // which keeps the row indices ascending within each column.
  std::vector<mwIndex> column_start(width + 1, 0);
  for (int i = 0; i < set.count; ++i) {
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
      if (e->value != 0) ++column_start[e->index];
    }
  }
  for (mwSize j = 0; j < width; ++j) column_start[j + 1] += column_start[j];
  const mwSize stored = column_start[width];

  plhs[0] = mxCreateDoubleMatrix(count, 1, mxREAL);
  double* labels = mxGetPr(plhs[0]);
  for (int i = 0; i < set.count; ++i) labels[i] = set.labels[i];

  mxArray* instances = mxCreateSparse(count, width, stored > 0 ? stored : 1, mxREAL);
  mwIndex* jc = mxGetJc(instances);
  mwIndex* ir = mxGetIr(instances);
  double* pr = mxGetPr(instances);
  for (mwSize j = 0; j <= width; ++j) jc[j] = column_start[j];
  std::vector<mwIndex>& next = column_start;  // next free slot of each column
  for (int i = 0; i < set.count; ++i) {
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
      if (e->value == 0) continue;
      mwIndex slot = next[e->index - 1]++;
      ir[slot] = static_cast<mwIndex>(i);
      pr[slot] = e->value;
    }
  }
  if (nlhs >= 2)
    plhs[1] = instances;
  else
    mxDestroyArray(instances);

  if (nlhs >= 3) {
    plhs[2] = mxCreateCellMatrix(count, 1);
    for (mwSize i = 0; i < count; ++i)
      mxSetCell(plhs[2], i, mxCreateString(call.comments[i].c_str()));
  }
  return "";
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // The message is copied out so that nothing of ours is alive when the error
  // leaves the function, whether the host unwinds or jumps.
  char message[1024] = "";
  try {
    std::string error = read(nlhs, plhs, nrhs, prhs);
    std::snprintf(message, sizeof message, "%s", error.c_str());
  } catch (const std::exception&) {
    std::snprintf(message, sizeof message, "out of memory");
  }
  // Octave puts "svmlight_read: " in front of the message itself.
  if (message[0] != '\0') mexErrMsgIdAndTxt("kelp:svmlight_read", "%s", message);
}

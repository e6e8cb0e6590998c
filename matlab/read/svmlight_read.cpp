// svmlight_read, the SVMlight reader of the core as a MEX function:
//   labels = svmlight_read(filename)
//   [labels, instances, comments] = svmlight_read(filename)
//   [labels, instances, comments] = svmlight_read(filename, nr_feature)
// labels: l-by-1 double; instances: l-by-n sparse double, one instance per row,
// n the largest index, or nr_feature, in which case features above it are
// dropped (as predict drops them) so that a test file lines up with its
// training file; comments: l-by-1 cell of the texts after '#'. Stored zeros
// are dropped, as sparse matrices do. The matrix is built only when asked for.
// A reading failure raises an error naming the file and line, as a MATLAB
// reader would: every C++ resource is released before it is raised.
//
// The file is parsed, and the matrix built, on every core of the machine; the
// result does not depend on their number.
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "compressed_columns.h"
#include "core/memory_check.h"
#include "core/svmlight_reader.h"
#include "mex.h"
#include "raised_failure.h"

namespace {

struct read_call {
  svmlight_data data{};
  std::vector<std::string> comments;
  ~read_call() { release_svmlight_data(&data); }
};

mwSize stored_count(const sample_set& set, mwSize width) {
  mwSize stored = 0;
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
      stored += kept_entry(e, static_cast<std::size_t>(width));
  return stored;
}

// The instances as an l-by-width sparse matrix, built in its own arrays.
mxArray* instance_matrix(const sample_set& set, mwSize width, mwSize stored, int nr_thread) {
  mxArray* instances =
      mxCreateSparse(static_cast<mwSize>(set.count), width, stored > 0 ? stored : 1, mxREAL);
  fill_compressed_columns(set, static_cast<std::size_t>(width), static_cast<std::size_t>(stored),
                          nr_thread, mxGetJc(instances), mxGetIr(instances), mxGetPr(instances));
  return instances;
}

// The instances as the columns of a width-by-l matrix: the rows as they are,
// with column starts of l's size only.
mxArray* instance_columns(const sample_set& set, mwSize width, mwSize stored) {
  mxArray* columns =
      mxCreateSparse(width, static_cast<mwSize>(set.count), stored > 0 ? stored : 1, mxREAL);
  mwIndex* jc = mxGetJc(columns);
  mwIndex* ir = mxGetIr(columns);
  double* pr = mxGetPr(columns);
  mwIndex slot = 0;
  for (int i = 0; i < set.count; ++i) {
    jc[i] = slot;
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
      if (!kept_entry(e, static_cast<std::size_t>(width))) continue;
      ir[slot] = static_cast<mwIndex>(e->index - 1);
      pr[slot++] = e->value;
    }
  }
  jc[set.count] = slot;
  return columns;
}

// Octave copies a MEX module's sparse result into a matrix of its own, so the
// matrix is briefly held twice, column starts included: 4.7 GB for a file of
// a few bytes naming feature 3 * 10^8. Where the column starts outweigh the
// data (width above twice the stored values and rows), the rows go out as the
// columns of the transpose and Octave's own transpose builds the result, the
// large column starts made once. Otherwise the direct matrix, whose peak (two
// copies of the data) the transpose would raise to three. Returns "" when
// *instances is made, else the reason.
std::string make_instances(read_call& call, mwSize width, int nr_thread, mxArray** instances) {
  const sample_set& set = call.data.samples;
  const mwSize stored = stored_count(set, width);
  const mwSize rows = static_cast<mwSize>(set.count);
  const bool direct = width / 2 <= stored + rows;
  // Refused rather than left to the kernel's out-of-memory killer, which would
  // end the session: the peak of the chosen way, the host's copy included.
  const double column_starts = (width + 1.0) * sizeof(mwIndex);
  const double values = stored * (sizeof(mwIndex) + sizeof(double));
  const double row_starts = (rows + 1.0) * sizeof(mwIndex);
  const std::string refusal = memory_refusal(
      direct ? 2 * (column_starts + values) : column_starts + 3 * values + 2 * row_starts,
      "a sparse matrix of " + std::to_string(width) + " columns");
  if (!refusal.empty()) return refusal;
  if (direct) {
    *instances = instance_matrix(set, width, stored, nr_thread);
    return "";
  }
  mxArray* columns = instance_columns(set, width, stored);
  release_svmlight_data(&call.data);  // not needed any more: free it before the copy
  mxArray* transposed[1] = {nullptr};
  mxArray* failure = mexCallMATLABWithTrap(1, transposed, 1, &columns, "transpose");
  mxDestroyArray(columns);
  if (failure != nullptr) {
    mxDestroyArray(failure);
    return "out of memory";
  }
  *instances = transposed[0];
  return "";
}

// Fills plhs, or returns the reason it cannot.
std::string read(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // More than three outputs would leave one unset, which the host reports
  // only after the file was read, in its own words.
  if (nrhs < 1 || nrhs > 2 || nlhs > 3 || !mxIsChar(prhs[0])) {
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
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  bool read =
      read_svmlight_file(name, -1, &call.data, &error, nlhs >= 3 ? &call.comments : nullptr, cores);
  mxFree(name);
  if (!read) return error;

  const sample_set& set = call.data.samples;
  const mwSize count = static_cast<mwSize>(set.count);
  plhs[0] = mxCreateDoubleMatrix(count, 1, mxREAL);
  double* labels = mxGetPr(plhs[0]);
  for (int i = 0; i < set.count; ++i) labels[i] = set.labels[i];

  if (nlhs >= 3) {
    plhs[2] = mxCreateCellMatrix(count, 1);
    for (mwSize i = 0; i < count; ++i)
      mxSetCell(plhs[2], i, mxCreateString(call.comments[i].c_str()));
  }
  if (nlhs >= 2) {
    const mwSize width = static_cast<mwSize>(limit >= 0 ? limit : call.data.max_index);
    std::string failure = make_instances(call, width, cores, &plhs[1]);
    if (!failure.empty()) return failure;
  }
  return "";
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_raising("kelp:svmlight_read", [&] { return read(nlhs, plhs, nrhs, prhs); });
}

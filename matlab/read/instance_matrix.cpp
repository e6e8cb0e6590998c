#include "instance_matrix.h"

#include <cstddef>
#include <string>

#include "compressed_columns.h"
#include "core/memory_check.h"

namespace {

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

}  // namespace

// Octave copies a MEX module's sparse result into a matrix of its own, so the
// matrix is briefly held twice, column starts included: 4.7 GB for a file of
// a few bytes naming feature 3 * 10^8. Where the column starts outweigh the
// data (width above twice the stored values and rows), the rows go out as the
// columns of the transpose and Octave's own transpose builds the result, the
// large column starts made once. Otherwise the direct matrix, whose peak (two
// copies of the data) the transpose would raise to three. Returns "" when
// *instances is made, else the reason.
std::string make_instance_matrix(svmlight_data* data, mwSize width, int nr_thread,
                                 mxArray** instances) {
  const sample_set& set = data->samples;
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
  release_svmlight_data(data);  // not needed any more: free it before the copy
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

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

}  // namespace

// The rows become the matrix's compressed columns by a counting pass and a
// placing pass (compressed_columns.h), in this module's own arrays: no
// function of the host is called by name, so a user's transpose.m (or any
// other) on the path cannot stand in for it.
//
// Memory: Octave copies a MEX module's sparse result into a matrix of its
// own, so the matrix is briefly held twice, its column starts included: a
// file of a few bytes naming feature 3 * 10^8 peaks at 4.7 GB. The host's
// transpose could build the result from the rows laid out as columns, with
// the large column starts made once, but only by calling it by name. The peak
// is refused rather than left to the kernel's out-of-memory killer, which
// would end the session.
std::string make_instance_matrix(const svmlight_data& data, mwSize width, int nr_thread,
                                 mxArray** instances) {
  const sample_set& set = data.samples;
  const mwSize stored = stored_count(set, width);
  const double column_starts = (width + 1.0) * sizeof(mwIndex);
  const double values = stored * (sizeof(mwIndex) + sizeof(double));
  const std::string refusal = memory_refusal(
      2 * (column_starts + values), "a sparse matrix of " + std::to_string(width) + " columns");
  if (!refusal.empty()) return refusal;
  mxArray* matrix =
      mxCreateSparse(static_cast<mwSize>(set.count), width, stored > 0 ? stored : 1, mxREAL);
  fill_compressed_columns(set, static_cast<std::size_t>(width), static_cast<std::size_t>(stored),
                          nr_thread, mxGetJc(matrix), mxGetIr(matrix), mxGetPr(matrix));
  *instances = matrix;
  return "";
}

#include "solvers/svr_dual.h"

#include <algorithm>

// Not built yet: leaves w at 0.
solve_summary solve_svr_dual_problem(const solver_kind_info& /*kind*/, const solve_problem& problem,
                                     family_start* /*start*/, double* w) {
  std::fill(w, w + problem.samples->feature_count, 0.0);
  return solve_summary{};
}

std::unique_ptr<family_start> new_svr_dual_start() {
  return std::unique_ptr<family_start>(new family_start);
}

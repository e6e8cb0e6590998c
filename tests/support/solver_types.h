// Every solver type of the table, for tests that cover them all.
#pragma once

#include <vector>

#include "solvers/solver_kinds.h"

inline std::vector<int> all_solver_types() {
  std::vector<int> types;
  for (int k = 0; k < solver_kind_count; ++k) types.push_back(solver_kinds[k].type);
  return types;
}

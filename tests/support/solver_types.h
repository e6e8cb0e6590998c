// Every solver type of the table, for tests that cover them all.
#pragma once

#include <vector>

#include "solvers/solver_kinds.h"

// A type number no row has: one past the largest.
inline int unknown_solver_type() {
  int largest = 0;
  for (int k = 0; k < solver_kind_count; ++k)
    if (solver_kinds[k].type > largest) largest = solver_kinds[k].type;
  return largest + 1;
}

// The classification types: the tests that train every type on labels.
inline std::vector<int> all_solver_types() {
  std::vector<int> types;
  for (int k = 0; k < solver_kind_count; ++k)
    if (solver_kinds[k].shape != problem_shape::regression) types.push_back(solver_kinds[k].type);
  return types;
}

inline std::vector<int> regression_solver_types() {
  std::vector<int> types;
  for (int k = 0; k < solver_kind_count; ++k)
    if (solver_kinds[k].shape == problem_shape::regression) types.push_back(solver_kinds[k].type);
  return types;
}

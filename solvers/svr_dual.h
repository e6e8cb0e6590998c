// Dual coordinate descent for linear support-vector regression (types 10 and 11).
#pragma once

#include <memory>

#include "solvers/solve_problem.h"
#include "solvers/solver_kinds.h"

// The family's solve entry (solver_kinds.h): the regression problem's one cost
// in problem.costs[0], its zone in problem.p, its targets in the samples.
solve_summary solve_svr_dual_problem(const solver_kind_info& kind, const solve_problem& problem,
                                     family_start* start, double* w);
std::unique_ptr<family_start> new_svr_dual_start();

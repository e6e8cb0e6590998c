// The solve entry of the L1-regularised types (the l1_coordinate_descent
// family of solver_kinds.h): one two-class problem by the row's solver, over
// the samples by feature, from zero or from the last solution of a warm start.
#pragma once

#include <memory>

#include "solvers/solve_problem.h"
#include "solvers/solver_kinds.h"

// The column view is built here, once per problem: each one-versus-rest
// problem of a training builds its own (one pass over the entries each).
solve_summary solve_l1_problem(const solver_kind_info& kind, const solve_problem& problem,
                               family_start* start, double* w);
// A warm start keeps the weights: the next cost starts from them.
std::unique_ptr<family_start> new_l1_start();

// The rows' solvers, in the shape l1_solver_entry asks for.
solve_summary l1_logistic_entry(const solve_context& context, const sample_set& set,
                                const column_view& view, double positive_cost, double negative_cost,
                                double eps, double* w, row_block_executor* blocks);

// One problem as the training driver hands it to a solver family's solve
// entry, and the base of the families' warm-start states (the entries' types
// are in solver_kinds.h).
#pragma once

#include "solvers/records.h"
#include "solvers/solve_context.h"
#include "solvers/solve_summary.h"

class row_block_executor;
struct column_view;

struct solve_problem {
  // A two-class problem is labelled +1/-1; a multi-class one (a row whose
  // shape is all_classes) by class numbers 0 .. nr_class - 1.
  const sample_set* samples;
  int nr_class;
  // Two-class: {positive cost, negative cost}; multi-class: one per class.
  const double* costs;
  // The training's plain cost: the warm starts follow its ratio from one
  // solve to the next.
  double C;
  double tolerance;              // handed to the solver as it is
  row_block_executor* blocks;    // the trust-region and L1 types' row blocks; nullptr: serial
  const solve_context* context;  // the solve's text, draws and interrupt poll; not null
  // The samples by feature, for the L1 family; nullptr: the entry builds its own.
  const column_view* columns = nullptr;
  // The regression types' insensitive zone (solver_params::p); a regression
  // problem's costs hold its one cost C, and its samples carry targets.
  double p = 0;
};

// A family's state carried from one solve of a problem to the next solve of
// the same problem at another cost; each family derives its own. Any start is
// sound: every problem is convex (the duals over their box).
struct family_start {
  virtual ~family_start() = default;
};

// The progress marks and the closing summary of the two dual coordinate-descent
// solvers (svm_dual, crammer_singer), so both print exactly the same lines:
//
//   "."  after every 10th pass, "*" at each reset of the shrunk set, each
//        flushed so that a long solve shows it is alive;
//   then, from the solve's summary, "\noptimization finished, #iter = N\n",
//   "Warning: reaching max number of iterations\n" when N reached the pass
//   limit, "Objective value = %lf\n" with the dual objective and "nSV = %d\n"
//   with the number of non-zero duals.
//
// Everything goes to the progress channel of the solve's context.
#pragma once

#include "solvers/solve_context.h"
#include "solvers/solve_summary.h"

// After pass number `pass` (counted from 1) is complete.
void mark_dual_pass(const solve_context& context, int pass);
// When the shrunk variables are brought back for another look.
void mark_dual_reset(const solve_context& context);
// The closing lines of a solve that ran summary.iterations passes out of at
// most pass_limit, with its objective and non-zero count. The warning follows
// the count, not the stop reason: a solve that converged on its last allowed
// pass prints it too.
void report_dual_summary(const solve_context& context, const solve_summary& summary,
                         int pass_limit);

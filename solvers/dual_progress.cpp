#include "solvers/dual_progress.h"

#include "solvers/progress.h"
#include "solvers/records.h"

namespace {

const int passes_per_mark = 10;

void mark(const char* text) {
  emit_info("%s", text);
  flush_progress();
}

}  // namespace

void mark_dual_pass(int pass) {
  if (pass % passes_per_mark == 0) mark(".");
}

void mark_dual_reset() { mark("*"); }

void report_dual_summary(const solve_summary& summary, int pass_limit) {
  emit_info("\noptimization finished, #iter = %d\n", summary.iterations);
  if (summary.iterations >= pass_limit) emit_info("Warning: reaching max number of iterations\n");
  emit_info("Objective value = %lf\n", summary.objective);
  emit_info("nSV = %d\n", summary.nonzero_duals);
}

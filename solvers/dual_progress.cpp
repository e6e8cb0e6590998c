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

void report_dual_summary(int passes, int pass_limit, double objective, int nonzero_duals) {
  emit_info("\noptimization finished, #iter = %d\n", passes);
  if (passes >= pass_limit) emit_info("Warning: reaching max number of iterations\n");
  emit_info("Objective value = %lf\n", objective);
  emit_info("nSV = %d\n", nonzero_duals);
}

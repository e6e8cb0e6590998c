/*
 * Sends each progress mark through one helper that flushes, while the closing lines are emitted
 * from the summary's fields without a flush.
 */
#include "solvers/dual_progress.h"

namespace {

const int passes_per_mark = 10;

void mark(const solve_context& context, const char* text) {
  // Passed as an argument to %s, so a percent sign in the text would print literally.
  context.emit(text_channel::progress, "%s", text);
  context.flush();
}

}  // namespace

void mark_dual_pass(const solve_context& context, int pass) {
  // Passes 10, 20 and 30 print a dot, 11 to 19 nothing.
  if (pass % passes_per_mark == 0) mark(context, ".");
}

void mark_dual_reset(const solve_context& context) { mark(context, "*"); }

void report_dual_summary(const solve_context& context, const solve_summary& summary,
                         int pass_limit) {
  context.emit(text_channel::progress, "\noptimization finished, #iter = %d\n", summary.iterations);
  if (summary.iterations >= pass_limit)
    context.emit(text_channel::progress, "Warning: reaching max number of iterations\n");
  context.emit(text_channel::progress, "Objective value = %lf\n", summary.objective);
  context.emit(text_channel::progress, "nSV = %d\n", summary.nonzero_duals);
}

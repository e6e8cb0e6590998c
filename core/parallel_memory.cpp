#include "core/parallel_memory.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/memory_check.h"
#include "solvers/progress.h"
#include "solvers/row_blocks.h"
#include "solvers/solver_kinds.h"
#include "solvers/task_pool.h"

namespace {

// A regression set has no labels and no classes.
int class_count(const sample_set* samples, int solver_type) {
  return is_regression_type(solver_type) ? 0 : distinct_label_count(samples);
}

std::string what_is_refused(const sample_set* samples, const column_view_memory& view) {
  return "the weight and work vectors of " + std::to_string(samples->feature_count) + " features" +
         view.named;
}

bool fits(double bytes) { return memory_refusal(bytes, "").empty(); }

void say_fewer(const solve_context& context, int nr_thread, int trainings, int wanted_trainings,
               int problems, int wanted_problems) {
  char text[300];
  int used = std::snprintf(text, sizeof text, "warning: -n %d runs ", nr_thread);
  if (wanted_trainings > 1)
    used += std::snprintf(text + used, sizeof text - used, "%d fold%s at once, not %d", trainings,
                          trainings == 1 ? "" : "s", wanted_trainings);
  if (problems < wanted_problems)
    std::snprintf(text + used, sizeof text - used, "%s%d one-versus-rest class%s at once%s, not %d",
                  wanted_trainings > 1 ? ", " : "", problems, problems == 1 ? "" : "es",
                  wanted_trainings > 1 ? " in it" : "", wanted_problems);
  context.emit(text_channel::warning, "%s: more would need more than the %s of physical memory\n",
               text, physical_memory_text().c_str());
}

}  // namespace

parallel_plan plan_parallel_training(const solve_context& context, const sample_set* samples,
                                     const solver_params* params, int trainings,
                                     const execution& run, double held_bytes) {
  const int type = params->solver_type;
  const int n = samples->feature_count;
  const int nr_class = class_count(samples, type);
  const int problems = problem_count(nr_class, type);
  int blocks = 0;
  if (run.parallel() && is_primal_type(type)) {
    task_pool_executor counting(context, run.nr_thread);  // the count's pass, on the run's threads
    blocks = row_block_count(*samples, &counting);
  }
  // Each training builds its own samples by feature (the L1 types): held
  // with its weights.
  const column_view_memory view = training_column_view(samples, type);
  const double weights = training_dense_bytes(n, nr_class, type, 0) + view.bytes;
  const double problem = training_dense_bytes(n, nr_class, type, 1, blocks) - weights;
  if (!run.parallel()) {
    require_memory(held_bytes + weights + problem, what_is_refused(samples, view));
    return {1, 1, blocks};
  }
  const int nr_thread = run.nr_thread;
  const int threads = context.pool_threads(nr_thread);
  const int wanted = std::max(1, std::min(threads, trainings));
  // A training's problems run on its share of the threads.
  auto problems_beside = [&](int at_once) {
    return std::min(std::max(1, threads / at_once), problems);
  };
  for (int at_once = wanted; at_once > 1; --at_once) {
    if (fits(held_bytes + at_once * (weights + problems_beside(at_once) * problem))) {
      if (at_once < wanted) say_fewer(context, nr_thread, at_once, wanted, 1, 1);
      return {at_once, problems_beside(at_once), blocks};
    }
  }
  const int wanted_problems = problems_beside(1);
  const int fitting = tasks_that_fit(wanted_problems, held_bytes + weights, problem);
  if (fitting == 0) require_memory(held_bytes + weights + problem, what_is_refused(samples, view));
  if (wanted > 1 || fitting < wanted_problems)
    say_fewer(context, nr_thread, 1, wanted, fitting, wanted_problems);
  return {1, fitting, blocks};
}

double warm_start_bytes(const sample_set* samples, int solver_type, int fold_count) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  // Weight-length vectors a problem's start keeps: two for the trust region,
  // the last weights for the L1 types; the dual types keep per-sample values
  // only.
  double vectors = 0;
  if (kind != nullptr && kind->family == solver_family::trust_region) vectors = 2;
  if (kind != nullptr && kind->family == solver_family::l1_coordinate_descent) vectors = 1;
  if (vectors == 0) return 0;
  const int problems = problem_count(class_count(samples, solver_type), solver_type);
  // The L1 trainings also keep their samples by feature: the folds' parts
  // (and the whole set, when it is one of the trainings) hold every entry
  // trainings - 1 times.
  const column_view_memory view = training_column_view(samples, solver_type);
  return vectors * fold_count * problems * samples->feature_count * sizeof(double) +
         std::max(1, fold_count - 1) * view.bytes;
}

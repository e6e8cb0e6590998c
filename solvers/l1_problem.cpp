/*
 * Runs one solve through the solver function that the kind's row holds, choosing the start weights
 * before the call and keeping the result after it for the next cost.
 */
#include "solvers/l1_problem.h"

#include <algorithm>
#include <vector>

#include "solvers/column_view.h"
#include "solvers/l1_logistic.h"

namespace {

struct l1_start : family_start {
  std::vector<double> w;  // empty before the first solve
};

}  // namespace

solve_summary solve_l1_problem(const solver_kind_info& kind, const solve_problem& problem,
                               family_start* start, double* w) {
  const sample_set& set = *problem.samples;
  const std::size_t n = static_cast<std::size_t>(set.feature_count);
  // The cast is unchecked, so a non-null start must come from new_l1_start.
  auto* series = static_cast<l1_start*>(start);
  // A size mismatch, such as the empty vector before the first solve, means a cold start from
  // zeros.
  if (series != nullptr && series->w.size() == n)
    std::copy(series->w.begin(), series->w.end(), w);
  else
    std::fill(w, w + n, 0.0);
  column_view own;
  if (problem.columns == nullptr) own = make_column_view(set);
  const column_view& view = problem.columns != nullptr ? *problem.columns : own;
  const solve_summary summary =
      kind.l1_solver(*problem.context, set, view, problem.costs[0], problem.costs[1],
                     problem.tolerance, w, problem.blocks);
  // Skipped when the solver throws, so the series keeps its previous weights.
  if (series != nullptr) series->w.assign(w, w + n);
  return summary;
}

std::unique_ptr<family_start> new_l1_start() { return std::unique_ptr<family_start>(new l1_start); }

solve_summary l1_logistic_entry(const solve_context& context, const sample_set& set,
                                const column_view& view, double positive_cost, double negative_cost,
                                double eps, double* w, row_block_executor* blocks) {
  // Leaves out the ninth argument, so the default limit of 1000 Newton steps applies.
  return solve_l1_logistic(context, set, view, positive_cost, negative_cost, eps, w, blocks);
}

// Choosing C by cross-validation: one call tries a geometric grid of costs on
// one split of the samples and keeps the best.
//
// THE GRID. low, 2 low, 4 low, ... up to high (a cost within 1e-9 of high
// counts as high). Not given, the ends are
//   high  default_highest_cost (1024), or low when that is larger;
//   low   the largest power of 2 at or below 1 / (count * max_i |x_i|^2), x_i
//         the rows with their bias entry, but at most high. Why: for every loss
//         here the optimum at a small C is w ~ C * sum_i c_i y_i x_i with
//         |c_i| <= 2 (the loss's slope at 0), so |w . x_i| <= 2 C count
//         max |x|^2 <= 2: at that cost or below, every score is within the
//         margin and the classifier is still close to the constant it tends
//         to as C -> 0, so a smaller cost has nothing new to show. With
//         weights, sample i's slope is w_i c_i: count becomes the summed
//         weights and the maximum runs over the samples of positive weight
//         (weight k lands where k copies would). A regression type: the
//         same rule times the largest |target| of those samples when that
//         is below 1. The loss's slope at w = 0 is at most 2 |y_i| (L2
//         loss) or 1 (L1 loss), so there every prediction is at most twice
//         the largest |target|: the bound the classification rule puts on
//         the scores, in the targets' own scale, large targets or small.
// The L1 types (the l1_coordinate_descent family, solvers/solver_kinds.h)
// search a regularisation path instead: low, not given, is C0 =
// path_start_cost, the smallest cost whose optimum is not w = 0 (below it
// every cost gives w = 0 and the same constant classifier), and high, not
// given, is the largest of default_highest_cost, path_default_span * C0 and
// low: a path whose start lies near or above 1024 (tiny feature values or
// weights) would otherwise hold its w = 0 start and a cost or two, so it runs
// at least a factor 1024 above C0 wherever C0 lies, as 1:1024 does from 1.
// A set on which no cost moves w from 0 (C0 = +infinity) has no path and is
// refused (cost_grid_problem), whatever the ends given. At C0 itself the
// largest |C0 dL/dw_j| is 1 only up to rounding; the solvers count a
// violation that small as none (solvers/l1_subgradient.h), so the first cost
// gives w = 0.
// A grid of more than max_grid_costs costs is refused (cost_grid_problem).
//
// THE SEARCH. The folds are drawn once (draw_folds), or are the caller's own
// (settings.folds, nothing drawn), so every cost is judged on the same split. At each cost every
// fold is trained and predicts its own samples; the accuracy is the percentage predicted right. The
// best cost is the first with the highest accuracy: ties go to the smaller C. With the upper end
// left to its default, the search also stops once the accuracy has not improved for `patience`
// costs in a row, counted from the first cost whose accuracy differs from the first cost's: costs
// below that only scale a nearly constant classifier, and their flat accuracies say nothing about
// where the accuracy peaks. A given upper end is always reached.
// A regression type is judged by the cross-validation mean squared error
// (measure_regression over every sample once, as the accuracy counts them)
// instead: the best cost is the first with the smallest error, ties to the
// smaller C, and the patience rule counts costs without a smaller error.
//
// WARM STARTS. Each fold keeps the warm_starts of train_classifier
// (training.h): every problem of the fold starts near its solutions at the
// previous costs, as its solver family starts (the trust-region types from
// the previous weights or an extrapolation through the last two, still
// stopping at eps relative to the gradient at 0; the dual types and
// Crammer-Singer from the previous dual variables scaled by the ratio of the
// costs and clipped to the new bounds; the L1 types from the previous
// weights). The first cost is a cold solve. The results agree with a
// cold -v run at each cost within the solvers' tolerance, not bit for bit.
// Given folds (settings.folds) have no warm starts: every cost trains each
// fold cold from a call's draws (start_fold_draws), so that the table equals
// a loop by hand over the same folds and costs, bit for bit in the serial mode.
// Except for the L1 types: on given folds too, each cost starts from the
// weights of the previous one, since the warm-started path is their method
// (from C0 up, each optimum is a short way from the last, where a cold solve
// of a large cost starts far off), and the table then agrees with such a loop
// within the solvers' tolerance only.
//
// NON-ZERO WEIGHTS. An L1 type's search also trains the whole set at every
// cost, along a warm-started path of its own beside the folds', and counts
// the entries of that model's weight matrix that are not 0 (every column of
// a one-versus-rest model): the sparsity the cost gives the model a user then
// trains with -c. It is one more training of the plan, the last task after
// the folds in the parallel mode.
//
// OPTIONS READ. The solver type, eps and the cost factors of params (the
// class costs are C times the factors, as in training); params.C is not read.
//
// PARALLEL MODE. The folds of each cost run as tasks
// (run_each_fold), each problem of a fold drawing from task_random_source of
// its index within the fold's (an L1 type's whole-set training is the task
// after the last fold), so the results and the text are the same for
// every thread count. Only as many folds and classes run at once as fit in
// the physical memory beside every fold's warm starts, in the serial mode
// too (core/parallel_memory.h).
//
// OUTPUT. The solvers' progress, then one line per cost,
//   "C = %g: cross-validation accuracy = %g%%\n"
// or, for the L1 types,
//   "C = %g: cross-validation accuracy = %g%%, non-zero weights = %lld\n"
// or, for the regression types,
//   "C = %g: cross-validation mean squared error = %g\n"
// on the result channel (discarded under -q's quiet_sink, as progress is).
// A failed allocation propagates as std::bad_alloc. A class cost (a cost of
// the grid times the class weights) that is not a positive finite number is
// refused before any training, and a solve that overflows ends the search
// (training.h), both with non_finite_error (solvers/non_finite.h) naming the
// cost: an overflowed cost would otherwise be scored like a classifier.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/training.h"
#include "core/training_options.h"
#include "solvers/records.h"

constexpr double default_highest_cost = 1024;
constexpr int default_search_fold_count = 5;  // the folds when -v is not given
constexpr int patience = 5;
constexpr int max_grid_costs = 100;
constexpr double path_default_span = 1024;  // the L1 types' default high over C0

struct fold_split;

struct cost_search_settings {
  int fold_count;  // >= 2; not read with folds
  double low;      // 0: derived from the data
  double high;     // 0: default_highest_cost
  execution run{};
  // Called with the classifier of every fold at every cost (the cost's index
  // in the grid), in the parallel mode from the fold's task while other folds
  // run: for a caller that keeps more than the table. Null: not called.
  std::function<void(int cost, int fold, const classifier& model)> fold_model = nullptr;
  // The search's text, draws and interrupt poll (solvers/solve_context.h);
  // nullptr: a root context.
  const solve_context* context = nullptr;
  // The caller's folds (given_folds, core/cross_validation.h) for the one
  // split; nullptr: drawn with fold_count.
  const fold_split* folds = nullptr;
};

// The settings -C asks for: the folds of -v n (default_search_fold_count
// without -v), -C's range and -n.
cost_search_settings search_settings(const train_options& options);

struct cost_search_result {
  std::vector<double> costs;       // in the order tried
  std::vector<double> accuracies;  // percent, one per cost; empty for a regression type
  // A regression type: the cross-validation mean squared error, one per
  // cost; empty for the classification types.
  std::vector<double> mean_squared_errors;
  // The L1 types: the non-zero weights of the whole set's model, one per
  // cost; empty for the other types.
  std::vector<long long> nonzero_weights;
  double best_cost = 0;
  double best_accuracy = 0;
  double best_mean_squared_error = 0;  // a regression type's
};

// 1 / (count * max_i |x_i|^2) rounded down to a power of 2 (1 for a set
// without entries or without samples); with weights, count is their sum and
// i runs over the samples of positive weight. A regression set's: times
// max_i |y_i| when that lies in (0, 1).
double derived_lowest_cost(const sample_set* samples);

// An L1 type's C0: the smallest, over the problems train_classifier solves
// (the two classes, or each class against the rest), of 1 / max_j |dL/dw_j
// at w = 0| under the class factors and the instance weights (the rows'
// l1_start_cost); +infinity when every derivative is 0. The set must hold
// samples.
double path_start_cost(const sample_set* samples, const solver_params* params);

// The costs the search would try at most (the solver type and the class
// factors of params decide an L1 type's ends).
std::vector<double> cost_grid(const sample_set* samples, const solver_params* params,
                              const cost_search_settings& settings);

// Why the grid cannot be searched ("" when it can): more than max_grid_costs,
// or an L1 type on a set with no path.
std::string cost_grid_problem(const sample_set* samples, const solver_params* params,
                              const cost_search_settings& settings);

// The parameters must have passed validate_params and the set hold samples;
// the grid must have passed cost_grid_problem.
cost_search_result search_cost(const sample_set* samples, const solver_params* params,
                               const cost_search_settings& settings);

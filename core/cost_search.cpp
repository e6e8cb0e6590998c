#include "core/cost_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/parallel_memory.h"
#include "core/prediction_rules.h"
#include "core/regression_measures.h"
#include "core/task_distribution.h"
#include "core/training.h"
#include "solvers/column_view.h"
#include "solvers/non_finite.h"
#include "solvers/progress.h"
#include "solvers/solver_kinds.h"
#include "solvers/sparse_rows.h"

namespace {

bool is_path_type(int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  return kind != nullptr && kind->family == solver_family::l1_coordinate_descent;
}

// The ends the grid runs between, defaults filled in (see the header).
void grid_ends(const sample_set* samples, const solver_params* params,
               const cost_search_settings& settings, double* low, double* high) {
  *low = settings.low;
  *high = settings.high;
  if (is_path_type(params->solver_type)) {
    const double start = path_start_cost(samples, params);
    if (*high == 0) *high = std::max({default_highest_cost, path_default_span * start, *low});
    if (*low == 0) *low = std::min(start, *high);
    return;
  }
  if (*high == 0) *high = std::max(default_highest_cost, *low);
  if (*low == 0) *low = std::min(derived_lowest_cost(samples), *high);
}

// Costs low * 2^k <= high, counted without building them; a cost within 1e-9
// of high counts (a user's 0.25:64 must end at 64 despite rounding).
double grid_size(double low, double high) {
  // Differences of logarithms: high / low overflows for 1e-300:1e300.
  return std::floor(std::log2(high) - std::log2(low) + 1e-9) + 1;
}

}  // namespace

double derived_lowest_cost(const sample_set* samples) {
  double largest = 0, largest_target = 0;
  double total = samples->weights == nullptr ? samples->count : 0;
  for (int s = 0; s < samples->count; ++s) {
    if (samples->weights != nullptr) {
      if (samples->weights[s] == 0) continue;
      total += samples->weights[s];
    }
    largest = std::max(largest, row_squared_norm(samples->rows[s]));
    if (samples->targets != nullptr)
      largest_target = std::max(largest_target, std::fabs(samples->targets[s]));
  }
  if (largest == 0 || !std::isfinite(largest)) return 1;
  // Targets below 1 in size: the bound is on |w . x_i|, which must stay small
  // beside them (all targets 0 fit at every cost: the classification bound).
  const double scale = largest_target > 0 && largest_target < 1 ? largest_target : 1;
  int exponent;
  // frexp gives bound = m * 2^exponent with m in [0.5, 1): 2^(exponent - 1)
  // is the largest power of 2 at or below it.
  std::frexp(scale / (total * largest), &exponent);
  return std::ldexp(1.0, exponent - 1);
}

double path_start_cost(const sample_set* samples, const solver_params* params) {
  const solver_kind_info* kind = find_solver_kind(params->solver_type);
  const int count = samples->count;
  int nr_class = 0;
  int *labels_out, *starts_out, *sizes_out;
  std::vector<int> grouped(static_cast<std::size_t>(count));
  group_by_class(samples, &nr_class, &labels_out, &starts_out, &sizes_out, grouped.data());
  malloc_array<int> labels(labels_out), starts(starts_out), sizes(sizes_out);
  // The factors at C = 1; the training that follows warns of an unknown label
  // itself, so this look at them says nothing.
  solve_context silent;
  silent.sink = progress_sink{nullptr, nullptr};
  solver_params unit = *params;
  unit.C = 1;
  const std::vector<double> factors = class_costs(silent, &unit, nr_class, labels.get());
  std::vector<int> class_of(static_cast<std::size_t>(count));
  for (int k = 0; k < nr_class; ++k)
    for (int i = starts[k]; i < starts[k] + sizes[k]; ++i) class_of[grouped[i]] = k;

  // The problems train_classifier solves, on the set in its own order (the
  // sums differ from the training's by rounding only); a sample of weight 0
  // adds 0 to every gradient, so it can stay.
  std::vector<int> sides(static_cast<std::size_t>(count));
  const sample_set problem{count,         samples->feature_count, sides.data(),
                           samples->rows, samples->bias,          samples->weights};
  const column_view view = make_column_view(problem);
  double lowest = std::numeric_limits<double>::infinity();
  auto against_rest = [&](int positive, double positive_factor, double negative_factor) {
    for (int s = 0; s < count; ++s) sides[s] = class_of[s] == positive ? +1 : -1;
    lowest = std::min(lowest, kind->l1_start_cost(problem, view, positive_factor, negative_factor));
  };
  if (nr_class == 2) {
    against_rest(0, factors[0], factors[1]);
  } else {
    for (int k = 0; k < nr_class; ++k) against_rest(k, factors[k], 1);
  }
  return lowest;
}

cost_search_settings search_settings(const train_options& options) {
  return {options.cv_enabled ? options.fold_count : default_search_fold_count, options.search_low,
          options.search_high, execution_of_threads(options.nr_thread)};
}

std::vector<double> cost_grid(const sample_set* samples, const solver_params* params,
                              const cost_search_settings& settings) {
  double low, high;
  grid_ends(samples, params, settings, &low, &high);
  std::vector<double> costs;
  const double size = grid_size(low, high);
  for (int k = 0; k < size && k < max_grid_costs; ++k) costs.push_back(std::ldexp(low, k));
  return costs;
}

std::string cost_grid_problem(const sample_set* samples, const solver_params* params,
                              const cost_search_settings& settings) {
  if (is_path_type(params->solver_type) && std::isinf(path_start_cost(samples, params)))
    return "no cost gives a weight other than 0 (every feature's loss gradient at w = 0 is 0), "
           "so -C has no path to search";
  double low, high;
  grid_ends(samples, params, settings, &low, &high);
  const double size = grid_size(low, high);
  if (size <= max_grid_costs) return "";
  char text[200];
  std::snprintf(text, sizeof text,
                "the cost range %g:%g holds %.0f costs (factor 2); at most %d are searched: give "
                "a narrower -C low:high",
                low, high, size, max_grid_costs);
  return text;
}

cost_search_result search_cost(const sample_set* samples, const solver_params* params,
                               const cost_search_settings& settings) {
  const std::vector<double> costs = cost_grid(samples, params, settings);
  // validate_params saw -c's C, not the grid's: -C 1e290:1e300 -w1 1e20 would
  // train on infinite class costs. A class cost grows with C, so the two ends
  // of the grid decide.
  for (double C : {costs.front(), costs.back()}) {
    solver_params at_cost = *params;
    at_cost.C = C;
    if (const char* invalid = validate_params(samples, &at_cost)) {
      char text[200];
      std::snprintf(text, sizeof text, "%s at C = %g, an end of the -C range", invalid, C);
      throw non_finite_error(text);
    }
  }
  static const solve_context root;
  const solve_context& context = settings.context != nullptr ? *settings.context : root;
  const fold_split split =
      settings.folds != nullptr
          ? *settings.folds
          : draw_folds(context, samples->count, settings.fold_count, settings.run);
  const int fold_count = split.fold_count();
  // A path type trains the whole set too, at every cost, for its count of
  // non-zero weights: one more training beside the folds, the last task.
  const bool path = is_path_type(params->solver_type);
  const int trainings = fold_count + (path ? 1 : 0);
  // The warm starts of every training stay from the first cost to the last,
  // in the serial mode too.
  const parallel_plan plan =
      plan_parallel_training(context, samples, params, trainings, settings.run,
                             warm_start_bytes(samples, params->solver_type, trainings));

  // Each fold's training part and its warm starts live for the whole search.
  // Given folds train every cost cold, each fold from a call's draws
  // (start_fold_draws), so that the table is the one a loop by hand over the
  // same folds and costs gives, bit for bit in the serial mode; a drawn
  // split keeps the speed of the warm starts. A path is warm-started on
  // given folds too: the path is its method (see the header).
  const bool warm = settings.folds == nullptr || path;
  std::vector<fold_training> parts(static_cast<std::size_t>(fold_count));
  std::vector<warm_starts> starts(static_cast<std::size_t>(trainings));
  for (int f = 0; f < fold_count; ++f) fold_training_set(samples, split, f, &parts[f]);

  cost_search_result result;
  const bool regression = is_regression_type(params->solver_type);
  std::vector<int> predicted(regression ? 0 : static_cast<std::size_t>(samples->count));
  std::vector<double> values(regression ? static_cast<std::size_t>(samples->count) : 0);
  bool left_start = false;
  int since_best = 0;
  for (std::size_t c = 0; c < costs.size(); ++c) {
    const double C = costs[c];
    solver_params at_cost = *params;
    at_cost.C = C;
    long long nonzeros = 0;
    run_each_fold(
        context, trainings, settings.run,
        [&](int f, const solve_context& fold_context) {
          start_fold_draws(fold_context, split, settings.run);
          execution fold_run = settings.run;
          fold_run.tasks = nullptr;  // the fold is this process's alone
          if (f == fold_count) {
            classifier_ptr whole(train_classifier({samples, &at_cost, fold_run, &starts[f],
                                                   plan.problems_at_once, nullptr, &fold_context}));
            nonzeros = nonzero_weight_count(whole.get());
            return;
          }
          classifier_ptr model(
              train_classifier({&parts[f].set, &at_cost, fold_run, warm ? &starts[f] : nullptr,
                                plan.problems_at_once, nullptr, &fold_context}));
          if (settings.fold_model) settings.fold_model(static_cast<int>(c), f, *model);
          if (regression)
            predict_fold_values(samples, split, f, model.get(), values.data());
          else
            predict_fold(samples, split, f, model.get(), predicted.data(), nullptr, nullptr);
        },
        plan.trainings_at_once);
    if (task_distribution* spread = settings.run.tasks) {
      // The other processes' folds, and the whole set's count of the path.
      const std::vector<int> owners = fold_owners(split, trainings, *spread);
      if (regression)
        spread->share_entries(values.data(), sizeof(double), owners);
      else
        spread->share_entries(predicted.data(), sizeof(int), owners);
      if (path)
        spread->share_entries(&nonzeros, sizeof nonzeros,
                              std::vector<int>{spread->owner(fold_count, trainings)});
    }
    result.costs.push_back(C);
    // The measure of this cost: the MSE (lower is better) for a regression
    // type, the accuracy (higher is better) otherwise; one stopping rule.
    double measure;
    std::vector<double>* measures;
    if (regression) {
      measure =
          measure_regression(samples->targets, values.data(), samples->count).mean_squared_error;
      context.emit(text_channel::result, "C = %g: cross-validation mean squared error = %g\n", C,
                   measure);
      measures = &result.mean_squared_errors;
    } else {
      measure = cross_validation_accuracy(samples, predicted.data());
      if (path) {
        context.emit(text_channel::result,
                     "C = %g: cross-validation accuracy = %g%%, non-zero weights = %lld\n", C,
                     measure, nonzeros);
        result.nonzero_weights.push_back(nonzeros);
      } else {
        context.emit(text_channel::result, "C = %g: cross-validation accuracy = %g%%\n", C,
                     measure);
      }
      measures = &result.accuracies;
    }
    measures->push_back(measure);
    double& best = regression ? result.best_mean_squared_error : result.best_accuracy;
    left_start = left_start || measure != measures->front();
    if (result.costs.size() == 1 || (regression ? measure < best : measure > best)) {
      result.best_cost = C;
      best = measure;
      since_best = 0;
    } else if (left_start) {
      ++since_best;
    }
    if (settings.high == 0 && left_start && since_best >= patience) break;
  }
  return result;
}

#include "core/cost_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/parallel_memory.h"
#include "core/prediction_rules.h"
#include "core/training.h"
#include "solvers/non_finite.h"
#include "solvers/progress.h"
#include "solvers/sparse_rows.h"

namespace {

// The ends the grid runs between, defaults filled in (see the header).
void grid_ends(const sample_set* samples, const cost_search_settings& settings, double* low,
               double* high) {
  *low = settings.low;
  *high = settings.high;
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
  double largest = 0;
  double total = samples->weights == nullptr ? samples->count : 0;
  for (int s = 0; s < samples->count; ++s) {
    if (samples->weights != nullptr) {
      if (samples->weights[s] == 0) continue;
      total += samples->weights[s];
    }
    largest = std::max(largest, row_squared_norm(samples->rows[s]));
  }
  if (largest == 0 || !std::isfinite(largest)) return 1;
  int exponent;
  // frexp gives bound = m * 2^exponent with m in [0.5, 1): 2^(exponent - 1)
  // is the largest power of 2 at or below it.
  std::frexp(1 / (total * largest), &exponent);
  return std::ldexp(1.0, exponent - 1);
}

cost_search_settings search_settings(const train_options& options) {
  return {options.cv_enabled ? options.fold_count : default_search_fold_count, options.search_low,
          options.search_high, execution_of_threads(options.nr_thread)};
}

std::vector<double> cost_grid(const sample_set* samples, const cost_search_settings& settings) {
  double low, high;
  grid_ends(samples, settings, &low, &high);
  std::vector<double> costs;
  const double size = grid_size(low, high);
  for (int k = 0; k < size && k < max_grid_costs; ++k) costs.push_back(std::ldexp(low, k));
  return costs;
}

std::string cost_grid_problem(const sample_set* samples, const cost_search_settings& settings) {
  double low, high;
  grid_ends(samples, settings, &low, &high);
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
  const std::vector<double> costs = cost_grid(samples, settings);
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
  // The warm starts of every fold stay from the first cost to the last, in
  // the serial mode too.
  const parallel_plan plan =
      plan_parallel_training(context, samples, params, fold_count, settings.run,
                             warm_start_bytes(samples, params->solver_type, fold_count));

  // Each fold's training part and its warm starts live for the whole search.
  // Given folds train every cost cold, each fold from a call's draws
  // (start_fold_draws), so that the table is the one a loop by hand over the
  // same folds and costs gives, bit for bit in the serial mode; a drawn
  // split keeps the speed of the warm starts.
  const bool warm = settings.folds == nullptr;
  std::vector<fold_training> parts(static_cast<std::size_t>(fold_count));
  std::vector<warm_starts> starts(static_cast<std::size_t>(fold_count));
  for (int f = 0; f < fold_count; ++f) fold_training_set(samples, split, f, &parts[f]);

  cost_search_result result;
  std::vector<int> predicted(static_cast<std::size_t>(samples->count));
  bool left_start = false;
  int since_best = 0;
  for (std::size_t c = 0; c < costs.size(); ++c) {
    const double C = costs[c];
    solver_params at_cost = *params;
    at_cost.C = C;
    run_each_fold(
        context, fold_count, settings.run,
        [&](int f, const solve_context& fold_context) {
          start_fold_draws(fold_context, split, settings.run);
          classifier_ptr model(
              train_classifier({&parts[f].set, &at_cost, settings.run, warm ? &starts[f] : nullptr,
                                plan.problems_at_once, nullptr, &fold_context}));
          if (settings.fold_model) settings.fold_model(static_cast<int>(c), f, *model);
          predict_fold(samples, split, f, model.get(), predicted.data(), nullptr, nullptr);
        },
        plan.trainings_at_once);
    const double accuracy = cross_validation_accuracy(samples, predicted.data());
    context.emit(text_channel::result, "C = %g: cross-validation accuracy = %g%%\n", C, accuracy);
    result.costs.push_back(C);
    result.accuracies.push_back(accuracy);
    left_start = left_start || accuracy != result.accuracies.front();
    if (result.costs.size() == 1 || accuracy > result.best_accuracy) {
      result.best_cost = C;
      result.best_accuracy = accuracy;
      since_best = 0;
    } else if (left_start) {
      ++since_best;
    }
    if (settings.high == 0 && left_start && since_best >= patience) break;
  }
  return result;
}

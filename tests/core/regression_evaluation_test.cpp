// The regression types' evaluation: cross-validation of predicted values
// against a loop by hand over the same folds, its parallel mode, the cost
// search by mean squared error, and the search's low end for small targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/prediction.h"
#include "core/regression_measures.h"
#include "core/training.h"
#include "solvers/progress.h"
#include "support/capture_output.h"
#include "support/contexts.h"
#include "support/regression_data.h"
#include "support/solver_types.h"

namespace {

const solve_context quiet = context_with_sink(quiet_sink());

solver_params params_of(int type, double C = 1, double p = 0.1) {
  solver_params params{type, 0.001, C, 0, nullptr, nullptr};
  params.p = p;
  return params;
}

// Weights with zeros among them: a fold drops those samples from its
// training, and they are still predicted and counted.
regression_samples weighted_set(int l, int n, std::uint32_t seed) {
  regression_samples data = random_regression(l, n, 4, seed, 1.0);
  data.data.weights.assign(static_cast<std::size_t>(l), 1.0);
  for (int i = 0; i < l; ++i) data.data.weights[i] = i % 7 == 0 ? 0 : 0.5 + (i % 3);
  data.link();
  return data;
}

// The folds replayed by hand: the shuffle drawn on its own, each fold's
// training part built sample by sample, trained by train_classifier and its
// samples predicted by decision_values, the draws in the same order.
std::vector<double> values_by_hand(const sample_set& set, const solver_params& params,
                                   int fold_count) {
  const int count = set.count;
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[i] = i;
  solve_context().shuffle_prefix(order.data(), count);
  std::vector<double> values(static_cast<std::size_t>(count), -999);
  for (int f = 0; f < fold_count; ++f) {
    const int begin = static_cast<int>(std::int64_t{f} * count / fold_count);
    const int end = static_cast<int>(std::int64_t{f + 1} * count / fold_count);
    std::vector<double> targets, weights;
    std::vector<feature_entry*> rows;
    for (int j = 0; j < count; ++j) {
      if (j >= begin && j < end) continue;
      targets.push_back(set.targets[order[j]]);
      rows.push_back(set.rows[order[j]]);
      if (set.weights != nullptr) weights.push_back(set.weights[order[j]]);
    }
    const sample_set part{static_cast<int>(rows.size()),
                          set.feature_count,
                          nullptr,
                          rows.data(),
                          set.bias,
                          set.weights != nullptr ? weights.data() : nullptr,
                          targets.data(),
                          task_kind::regression};
    classifier_ptr model(train_classifier(under(quiet, {&part, &params})));
    for (int j = begin; j < end; ++j)
      decision_values(model.get(), set.rows[order[j]], &values[order[j]]);
  }
  return values;
}

std::vector<double> cross_validated(const sample_set& set, const solver_params& params,
                                    int fold_count, int nr_thread = 0) {
  std::vector<double> values(static_cast<std::size_t>(set.count), -999);
  cross_validate_values(under(quiet, {&set, &params, execution_of_threads(nr_thread)}), fold_count,
                        values.data());
  return values;
}

TEST(RegressionCrossValidation, EqualsALoopByHandOverTheSameFolds) {
  const regression_samples plain = random_regression(83, 9, 4, 11, 1.0);
  const regression_samples weighted = weighted_set(83, 9, 12);
  for (const regression_samples* data : {&plain, &weighted})
    for (int type : regression_solver_types())
      for (int folds : {2, 5, 83}) {
        SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(folds) + " folds" +
                     (data == &weighted ? ", weighted" : ""));
        const solver_params params = params_of(type, 2, 0.2);
        std::srand(5);
        const std::vector<double> by_hand = values_by_hand(data->set, params, folds);
        const int after_hand = std::rand();
        std::srand(5);
        const std::vector<double> values = cross_validated(data->set, params, folds);
        EXPECT_EQ(std::rand(), after_hand);  // the same draws, no more
        EXPECT_EQ(values, by_hand);          // doubles with ==: bit for bit
      }
}

// A fold that trained on nothing predicts 0; the measures then still count
// every sample, as the accuracy does.
TEST(RegressionCrossValidation, ALoneSampleIsPredictedAsZero) {
  regression_samples data = random_regression(1, 3, 2, 4, -1);
  data.targets[0] = 2.5;
  data.link();
  for (int type : regression_solver_types()) {
    const std::vector<double> values = cross_validated(data.set, params_of(type), 5);
    EXPECT_EQ(values, std::vector<double>{0.0});
    EXPECT_EQ(measure_regression(data.set.targets, values.data(), 1).mean_squared_error, 6.25);
  }
}

TEST(RegressionCrossValidation, ParallelModeGivesOneResultForEveryThreadCount) {
  const regression_samples data = weighted_set(150, 12, 21);
  for (int type : regression_solver_types()) {
    SCOPED_TRACE("type " + std::to_string(type));
    const solver_params params = params_of(type, 4);
    std::srand(3);
    const std::vector<double> first = cross_validated(data.set, params, 5, 1);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      std::srand(77);  // the parallel mode draws from its own generators
      EXPECT_EQ(cross_validated(data.set, params, 5, threads), first);
    }
  }
}

double mean_squared_error(const sample_set& set, const std::vector<double>& values) {
  return measure_regression(set.targets, values.data(), set.count).mean_squared_error;
}

// Few samples, many features and noisy targets: a large C overfits, a small
// one barely fits, so the error has its minimum inside the grid.
regression_samples overfitting_set() { return random_regression(40, 30, 10, 8, 1.0, 1.5); }

cost_search_result quiet_search(const sample_set& set, const solver_params& params,
                                cost_search_settings settings) {
  settings.context = &quiet;
  std::srand(1);
  return search_cost(&set, &params, settings);
}

// Given folds train every cost cold, so the table is the cross-validation at
// each cost bit for bit, and its minimum is known.
TEST(RegressionCostSearch, PicksTheSmallestErrorOfATableOfColdCrossValidations) {
  const regression_samples data = overfitting_set();
  std::vector<int> numbers(static_cast<std::size_t>(data.set.count));
  for (int i = 0; i < data.set.count; ++i) numbers[i] = 1 + (i * 7) % 4;
  const fold_split folds = given_folds(numbers);
  for (int type : regression_solver_types()) {
    SCOPED_TRACE("type " + std::to_string(type));
    const solver_params params = params_of(type, 1, 0.5);
    cost_search_settings settings{5, 1.0 / 64, 1024};
    settings.folds = &folds;
    const cost_search_result result = quiet_search(data.set, params, settings);
    ASSERT_EQ(result.costs.size(), 17u);
    EXPECT_TRUE(result.accuracies.empty());
    ASSERT_EQ(result.mean_squared_errors.size(), 17u);
    for (std::size_t c = 0; c < result.costs.size(); ++c) {
      solver_params at_cost = params;
      at_cost.C = result.costs[c];
      std::vector<double> values(static_cast<std::size_t>(data.set.count));
      cross_validate_values(under(quiet, {&data.set, &at_cost}), folds, values.data());
      EXPECT_EQ(result.mean_squared_errors[c], mean_squared_error(data.set, values)) << c;
    }
    const auto smallest =
        std::min_element(result.mean_squared_errors.begin(), result.mean_squared_errors.end());
    const std::size_t at = static_cast<std::size_t>(smallest - result.mean_squared_errors.begin());
    EXPECT_GT(at, 0u);  // inside the grid: the choice is not an end's by default
    EXPECT_LT(at, result.costs.size() - 1);
    EXPECT_EQ(result.best_cost, result.costs[at]);
    EXPECT_EQ(result.best_mean_squared_error, *smallest);
  }
}

// Ties go to the smaller C: with all targets 0, w = 0 at every cost and every
// error is 0.
TEST(RegressionCostSearch, TiesGoToTheSmallestCost) {
  regression_samples data = random_regression(30, 5, 3, 2, 1.0);
  std::fill(data.targets.begin(), data.targets.end(), 0.0);
  data.link();
  for (int type : regression_solver_types()) {
    const cost_search_result result = quiet_search(data.set, params_of(type), {3, 0.5, 8});
    EXPECT_EQ(result.mean_squared_errors, std::vector<double>(5, 0.0));
    EXPECT_EQ(result.best_cost, 0.5);
  }
}

TEST(RegressionCostSearch, PrintsOneLinePerCostAndOneResultForEveryThreadCount) {
  const regression_samples data = weighted_set(90, 10, 5);
  for (int type : regression_solver_types()) {
    SCOPED_TRACE("type " + std::to_string(type));
    const solver_params params = params_of(type);
    std::string first_text;
    cost_search_result first;
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      captured_stream output;
      std::srand(threads);
      const cost_search_result result =
          search_cost(&data.set, &params, {4, 0.25, 2, execution_of_threads(threads)});
      const std::string text = output.finish();
      if (threads == 1) {
        first = result;
        first_text = text;
        char line[128];
        std::snprintf(line, sizeof line, "C = 0.25: cross-validation mean squared error = %g\n",
                      result.mean_squared_errors[0]);
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find("accuracy"), std::string::npos);
        continue;
      }
      EXPECT_EQ(result.mean_squared_errors, first.mean_squared_errors);
      EXPECT_EQ(result.best_cost, first.best_cost);
      EXPECT_EQ(text, first_text);
    }
  }
}

// The low end for a regression set: the classification rule, scaled down by
// targets below 1 in size (a power of 2 scale keeps the power of 2 exact).
TEST(RegressionCostGrid, LowEndScalesWithSmallTargets) {
  regression_samples data = random_regression(50, 6, 3, 9, 1.0);
  sample_set rows_only = data.set;
  rows_only.targets = nullptr;
  rows_only.task = task_kind::classification;
  const double classification_low = derived_lowest_cost(&rows_only);
  struct {
    double largest_target, factor;
  } cases[] = {{40, 1}, {1, 1}, {0.25, 0.25}, {1.0 / 1024, 1.0 / 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.largest_target);
    for (int i = 0; i < data.set.count; ++i)
      data.targets[i] = (i % 2 == 0 ? 1 : -1) * c.largest_target * ((i % 5) + 1) / 5;
    data.link();
    EXPECT_EQ(derived_lowest_cost(&data.set), classification_low * c.factor);
  }
  std::fill(data.targets.begin(), data.targets.end(), 0.0);
  data.link();
  EXPECT_EQ(derived_lowest_cost(&data.set), classification_low);
}

}  // namespace

// The search over C of the L1 types: a path from the first cost with a
// non-zero weight, warm-started on every split, with the whole set's non-zero
// weights beside each cost's accuracy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/prediction_rules.h"
#include "core/training.h"
#include "solvers/progress.h"
#include "support/capture_output.h"
#include "support/contexts.h"
#include "support/sample_data.h"

namespace {

const int path_types[] = {L1_LR, L1_L2LOSS_SVM};

const solve_context quiet = context_with_sink(quiet_sink());

// Three classes with weights and a factor on class 2: every ingredient of C0.
owned_samples weighted_three_classes() {
  owned_samples data = three_classes(90, 53, 0.8);
  data.weights.resize(90);
  for (int i = 0; i < 90; ++i) data.weights[i] = 0.25 + (i * 7 % 5) * 0.5;
  data.link();
  return data;
}

owned_samples weighted_two_classes() {
  owned_samples data = owned_samples::random(80, 12, 4, 61, 0.1);
  data.weights.resize(80);
  for (int i = 0; i < 80; ++i) data.weights[i] = i % 3 == 0 ? 2 : 0.5;
  data.link();
  return data;
}

// The largest |dL/dw_j at 0| of a problem at unit C, from the losses' slopes
// at a margin of 0: 1/2 for the logistic loss, 2 for the squared hinge.
double largest_slope_at_zero(const sample_set& set, int type, const std::vector<int>& signs,
                             const std::vector<double>& costs) {
  const double slope = type == L1_LR ? 0.5 : 2;
  std::vector<double> gradient(static_cast<std::size_t>(set.feature_count), 0.0);
  for (int i = 0; i < set.count; ++i) {
    const std::vector<double> x = dense_row(set, i);
    for (int j = 0; j < set.feature_count; ++j) gradient[j] -= slope * costs[i] * signs[i] * x[j];
  }
  double largest = 0;
  for (double g : gradient) largest = std::max(largest, std::fabs(g));
  return largest;
}

// C0 by hand: two classes are one problem (first label positive, each side
// its factor); more are one per class against the rest at a factor of 1.
double start_cost_by_hand(const sample_set& set, int type, int factor_label, double factor) {
  std::vector<int> classes;
  for (int i = 0; i < set.count; ++i)
    if (std::find(classes.begin(), classes.end(), set.labels[i]) == classes.end())
      classes.push_back(set.labels[i]);
  auto factor_of = [&](int label) { return label == factor_label ? factor : 1.0; };
  auto weight = [&](int i) { return set.weights != nullptr ? set.weights[i] : 1.0; };
  const std::size_t problems = classes.size() == 2 ? 1 : classes.size();
  double largest = 0;
  for (std::size_t k = 0; k < problems; ++k) {
    std::vector<int> signs(set.count);
    std::vector<double> costs(set.count);
    for (int i = 0; i < set.count; ++i) {
      const bool positive = set.labels[i] == classes[k];
      signs[i] = positive ? +1 : -1;
      const double side = positive || classes.size() == 2 ? factor_of(set.labels[i]) : 1.0;
      costs[i] = side * weight(i);
    }
    largest = std::max(largest, largest_slope_at_zero(set, type, signs, costs));
  }
  return 1 / largest;
}

long long trained_nonzeros(const sample_set& set, solver_params params, double C) {
  params.C = C;
  std::srand(1);
  classifier_ptr model(train_classifier(under(quiet, {&set, &params})));
  return nonzero_weight_count(model.get());
}

TEST(RegularisationPath, StartsAtTheFirstCostWhoseOptimumIsNotZero) {
  const owned_samples two = weighted_two_classes();
  const owned_samples three = weighted_three_classes();
  int factor_label[] = {2};
  double factor[] = {3};
  for (const owned_samples* data : {&two, &three})
    for (int type : path_types) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(data == &two ? 2 : 3) +
                   " classes");
      const int label = data == &two ? -1 : 2;
      factor_label[0] = label;
      solver_params params{type, 1e-4, 1, 1, factor_label, factor};
      const double start = path_start_cost(&data->set, &params);
      EXPECT_NEAR(start, start_cost_by_hand(data->set, type, label, 3), 1e-12 * start);
      EXPECT_EQ(trained_nonzeros(data->set, params, start * (1 - 1e-6)), 0);
      // At C0 itself the largest |g_j| is 1 up to rounding: w = 0, met, not a
      // failed line search after a solve toward a violation of 1e-14.
      EXPECT_EQ(trained_nonzeros(data->set, params, start), 0);
      std::vector<solve_summary> at_start;
      params.C = start;
      classifier_ptr(train_classifier(
          under(quiet, {&data->set, &params, execution{}, nullptr, 0, &at_start})));
      for (const solve_summary& summary : at_start)
        EXPECT_EQ(summary.reason, stop_reason::tolerance_met);
      params.C = 1;
      EXPECT_GT(trained_nonzeros(data->set, params, start * (1 + 1e-3)), 0);

      const std::vector<double> grid = cost_grid(&data->set, &params, {5, 0, 0, execution{}});
      EXPECT_EQ(grid.front(), start);
      // The last cost at or below the default end, the next above it.
      EXPECT_LE(grid.back(), std::max(default_highest_cost, 1024 * start) * (1 + 1e-9));
      EXPECT_GT(grid.back() * 2, std::max(default_highest_cost, 1024 * start));
    }
}

// A start above 1024 (tiny feature values) still gets a path of 11 costs; a
// set whose sides cancel in every feature has no path at all.
TEST(RegularisationPath, DefaultEndAboveAHighStartAndNoPathRefused) {
  owned_samples tiny =
      owned_samples::from_dense({{1e-6, 0}, {-1e-6, 1e-7}, {2e-6, 0}, {0, -1e-7}}, {1, 2, 1, 2});
  const solver_params params{L1_LR, 0.01, 1, 0, nullptr, nullptr};
  const double start = path_start_cost(&tiny.set, &params);
  ASSERT_GT(start, 1024);
  const std::vector<double> grid = cost_grid(&tiny.set, &params, {5, 0, 0, execution{}});
  EXPECT_EQ(grid.size(), 11u);
  EXPECT_EQ(grid.front(), start);

  const owned_samples cancelling =
      owned_samples::from_dense({{1, 2}, {1, 2}, {0, 3}, {0, 3}}, {1, 2, 1, 2});
  for (int type : path_types) {
    const solver_params cancel{type, 0.01, 1, 0, nullptr, nullptr};
    EXPECT_TRUE(std::isinf(path_start_cost(&cancelling.set, &cancel)));
    EXPECT_EQ(cost_grid_problem(&cancelling.set, &cancel, {5, 0.5, 8, execution{}}),
              "no cost gives a weight other than 0 (every feature's loss gradient at w = 0 is "
              "0), so -C has no path to search");
  }
}

double cold_accuracy(const sample_set& set, solver_params params, double C,
                     const fold_split& split) {
  params.C = C;
  std::vector<int> predicted(set.count);
  std::srand(1);
  cross_validate(under(quiet, {&set, &params}), split, predicted.data());
  return cross_validation_accuracy(&set, predicted.data());
}

// Warm-started on drawn and on given folds alike, the table is cold -v at each
// cost within the tolerance, and the non-zero column is a cold training's.
TEST(RegularisationPath, TableIsColdCrossValidationAndColdTrainingAtEveryCost) {
  const owned_samples data = weighted_three_classes();
  std::vector<int> numbers(data.set.count);
  for (int i = 0; i < data.set.count; ++i) numbers[i] = 1 + i * 13 % 4;
  const fold_split given = given_folds(numbers);
  for (int type : path_types)
    for (bool drawn : {true, false}) {
      SCOPED_TRACE("type " + std::to_string(type) + (drawn ? ", drawn folds" : ", given folds"));
      const solver_params params{type, 1e-7, 1, 0, nullptr, nullptr};
      const double start = path_start_cost(&data.set, &params);
      cost_search_settings settings{4, 0, 64 * start, execution{}};
      settings.context = &quiet;
      if (!drawn) settings.folds = &given;
      std::srand(1);
      const fold_split split = drawn ? draw_folds(quiet, data.set.count, 4) : given;
      std::srand(1);
      const cost_search_result result = search_cost(&data.set, &params, settings);
      ASSERT_EQ(result.costs.size(), 7u);
      ASSERT_EQ(result.nonzero_weights.size(), 7u);
      EXPECT_GT(result.nonzero_weights.back(), 0);
      for (std::size_t i = 0; i < result.costs.size(); ++i) {
        const double C = result.costs[i];
        // One sample either way: a score within the tolerance of 0.
        EXPECT_NEAR(result.accuracies[i], cold_accuracy(data.set, params, C, split),
                    100.0 / data.set.count + 1e-9)
            << "C " << C;
        EXPECT_EQ(result.nonzero_weights[i], trained_nonzeros(data.set, params, C)) << "C " << C;
      }
    }
}

// The whole set's training is one more task: the table, the text and the
// folds' weights are the same bits for every thread count.
TEST(RegularisationPath, ParallelPathIsOneResultForEveryThreadCount) {
  const owned_samples data = weighted_three_classes();
  for (int type : path_types) {
    SCOPED_TRACE("type " + std::to_string(type));
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    cost_search_result first;
    std::string first_text;
    for (int threads : {1, 3, 8}) {
      cost_search_settings settings{5, 0, 0, execution_of_threads(threads)};
      captured_stream output;
      std::srand(threads);
      const cost_search_result result = search_cost(&data.set, &params, settings);
      const std::string text = output.finish();
      if (threads == 1) {
        first = result;
        first_text = text;
        ASSERT_EQ(result.nonzero_weights.size(), result.costs.size());
        for (std::size_t i = 0; i < result.costs.size(); ++i) {
          char line[160];
          std::snprintf(line, sizeof line,
                        "C = %g: cross-validation accuracy = %g%%, non-zero weights = %lld\n",
                        result.costs[i], result.accuracies[i], result.nonzero_weights[i]);
          EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        continue;
      }
      EXPECT_EQ(result.costs, first.costs) << threads << " threads";
      EXPECT_EQ(result.accuracies, first.accuracies) << threads << " threads";
      EXPECT_EQ(result.nonzero_weights, first.nonzero_weights) << threads << " threads";
      EXPECT_EQ(text, first_text) << threads << " threads";
    }
  }
}

}  // namespace

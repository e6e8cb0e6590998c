// Folds of the caller's own: the split they make, cross-validation and the
// cost search over them against a loop by hand (train on the other folds in
// set order, predict the fold), the refusals of bad weights and folds, and
// the file reader of kelp-train's -W and -F.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/instance_file.h"
#include "core/owned.h"
#include "core/prediction.h"
#include "core/training.h"
#include "core/training_checks.h"
#include "support/capture_output.h"
#include "support/contexts.h"
#include "support/sample_data.h"
#include "support/scratch_folder.h"
#include "support/solver_types.h"

namespace {

const solve_context quiet = context_with_sink(quiet_sink());

// Three classes with weights 0 to 1.5, zeros among them.
owned_samples weighted_three_classes(int l, unsigned seed) {
  owned_samples set = three_classes(l, seed, 1.0);
  for (int i = 0; i < l; ++i) set.weights.push_back(0.5 * (i % 4));
  set.link();
  return set;
}

// Fold numbers that are neither 1..k nor grouped: 30, 7, 12 in turn, and an
// unbalanced tail.
std::vector<int> fold_numbers(int count) {
  const int numbers[] = {30, 7, 12};
  std::vector<int> folds(count);
  for (int i = 0; i < count; ++i) folds[i] = i % 5 == 4 ? 7 : numbers[(i / 2) % 3];
  return folds;
}

// The samples of the set for which keep says so, in set order, weights along.
owned_samples subset(const owned_samples& data, const std::vector<bool>& keep) {
  owned_samples part;
  for (int i = 0; i < data.set.count; ++i) {
    if (!keep[i]) continue;
    part.labels.push_back(data.labels[i]);
    part.row_storage.push_back(data.row_storage[i]);
    if (!data.weights.empty()) part.weights.push_back(data.weights[i]);
  }
  part.set.count = static_cast<int>(part.labels.size());
  part.set.feature_count = data.set.feature_count;
  part.set.bias = data.set.bias;
  part.link();
  return part;
}

TEST(GivenFolds, SplitTakesTheNumbersInOrderAndTheSamplesInSetOrder) {
  const fold_split split = given_folds({30, 7, 30, 12, 7, 30});
  EXPECT_EQ(split.fold_count(), 3);
  EXPECT_EQ(split.bounds, (std::vector<int>{0, 2, 3, 6}));
  EXPECT_EQ(split.order, (std::vector<int>{1, 4, 3, 0, 2, 5}));
  EXPECT_EQ(split.fold_of, (std::vector<int>{2, 0, 2, 1, 0, 2}));
}

TEST(GivenFolds, OutOfFoldScoresEqualTheHandLoopBitForBit) {
  const owned_samples data = weighted_three_classes(75, 4);
  const std::vector<int> folds = fold_numbers(data.set.count);
  const fold_split split = given_folds(folds);
  for (int type : all_solver_types()) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const solver_params params{type, 0.01, 2, 0, nullptr, nullptr};
    const int columns = whole_set_layout(&data.set, type).columns;
    std::vector<int> labels(data.set.count);
    std::vector<double> scores(data.set.count * columns);
    std::srand(5);  // what the stream held before does not matter
    cross_validate_with_scores(under(quiet, {&data.set, &params}), split, labels.data(),
                               scores.data());

    // The hand loop: every fold a call of its own, from the call's seed;
    // nothing drawn for the split.
    std::srand(5);
    for (int number : {7, 12, 30}) {
      std::srand(call_random_seed);
      std::vector<bool> others(data.set.count);
      for (int i = 0; i < data.set.count; ++i) others[i] = folds[i] != number;
      const owned_samples part = subset(data, others);
      classifier_ptr model(train_classifier(under(quiet, {&part.set, &params})));
      std::vector<double> raw(3);
      for (int i = 0; i < data.set.count; ++i) {
        if (others[i]) continue;
        EXPECT_EQ(labels[i], decision_values(model.get(), data.set.rows[i], raw.data()));
        // Each fold holds all three classes, in an order of its own; column
        // k is label k + 1's.
        for (int k = 0; k < columns; ++k) {
          const int at =
              static_cast<int>(std::find(model->label, model->label + 3, k + 1) - model->label);
          EXPECT_EQ(scores[i * columns + k], raw[at]) << i;
        }
      }
    }
  }
}

TEST(GivenFolds, ParallelModeGivesTheSameBitsForEveryThreadCount) {
  const owned_samples data = weighted_three_classes(60, 8);
  const fold_split split = given_folds(fold_numbers(data.set.count));
  for (int type : all_solver_types()) {
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    const int columns = whole_set_layout(&data.set, type).columns;
    std::vector<double> first;
    for (int threads : {1, 2, 5}) {
      std::vector<int> labels(data.set.count);
      std::vector<double> scores(data.set.count * columns);
      captured_stream quiet;
      cross_validate_with_scores({&data.set, &params, {execution_mode::parallel, threads}}, split,
                                 labels.data(), scores.data());
      if (first.empty()) first = scores;
      EXPECT_EQ(scores, first) << "type " << type << ", -n " << threads;
    }
  }
}

// The search over given folds: at every cost, each fold trained cold, as a
// call of its own, on the other folds in set order (the L1 types: warm).
TEST(GivenFolds, CostSearchTableEqualsTheHandLoop) {
  const owned_samples data = weighted_three_classes(75, 5);
  const std::vector<int> folds = fold_numbers(data.set.count);
  const fold_split split = given_folds(folds);
  for (int type : all_solver_types()) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    cost_search_settings settings{0, 0.25, 8};
    settings.folds = &split;
    settings.context = &quiet;
    std::srand(5);
    const cost_search_result result = search_cost(&data.set, &params, settings);

    std::vector<owned_samples> parts;
    for (int number : {7, 12, 30}) {
      std::vector<bool> others(data.set.count);
      for (int i = 0; i < data.set.count; ++i) others[i] = folds[i] != number;
      parts.push_back(subset(data, others));
    }
    ASSERT_EQ(result.costs.size(), 6u);
    for (std::size_t c = 0; c < result.costs.size(); ++c) {
      solver_params at_cost = params;
      at_cost.C = result.costs[c];
      int right = 0;
      for (int f = 0; f < 3; ++f) {
        std::srand(call_random_seed);
        classifier_ptr model(train_classifier(under(quiet, {&parts[f].set, &at_cost})));
        for (int i = 0; i < data.set.count; ++i)
          if (split.fold_of[i] == f)
            right += predict_label(model.get(), data.set.rows[i]) == data.labels[i];
      }
      // The L1 types' path is warm-started on given folds too: within a
      // sample, not bit for bit.
      const bool path = find_solver_kind(type)->family == solver_family::l1_coordinate_descent;
      EXPECT_NEAR(result.accuracies[c], 100.0 * right / data.set.count,
                  path ? 100.0 / data.set.count + 1e-9 : 0)
          << "C " << result.costs[c];
    }
  }
}

TEST(InstanceInputs, RefusalsNameTheInstance) {
  train_options options;
  set_default_options(&options);
  struct refusal {
    std::vector<double> weights, folds;
    int v;  // -v n, 0: not given
    const char* message;
  };
  const double nan = std::nan(""), inf = HUGE_VAL;
  const refusal cases[] = {
      {{1, 2}, {}, 0, "2 weights for 3 instances: give one per instance"},
      {{1, -1, 2}, {}, 0, "weight -1 of instance 2 is not a finite number >= 0"},
      {{1, 1, nan}, {}, 0, "weight nan of instance 3 is not a finite number >= 0"},
      {{inf, 1, 1}, {}, 0, "weight inf of instance 1 is not a finite number >= 0"},
      {{}, {1, 2, 1, 2}, 0, "4 folds for 3 instances: give one per instance"},
      {{}, {1, 0, 2}, 0, "fold 0 of instance 2 is not a positive whole number"},
      {{}, {1, 2, 2.5}, 0, "fold 2.5 of instance 3 is not a positive whole number"},
      {{}, {1, 3e9, 2}, 0, "fold 3e+09 of instance 2 is not a positive whole number"},
      {{}, {1, nan, 2}, 0, "fold nan of instance 2 is not a positive whole number"},
      {{}, {4, 4, 4}, 0, "the folds hold 1 fold: cross-validation needs at least 2 folds"},
      {{}, {1, 2, 2}, 3, "-v 3 disagrees with the 2 folds given"},
      {{1, -2, 1}, {0, 1, 1}, 0, "weight -2 of instance 2 is not a finite number >= 0"},
      {{0, 1, 1}, {1, 2, 2}, 2, ""},
  };
  for (const refusal& c : cases) {
    instance_inputs inputs;
    inputs.has_weights = !c.weights.empty();
    inputs.weights = c.weights;
    inputs.has_folds = !c.folds.empty();
    inputs.folds = c.folds;
    options.fold_count = c.v;
    EXPECT_EQ(instance_inputs_problem(inputs, 3, options), c.message);
  }
  release_params(&options.params);
}

TEST(InstanceFile, ReadsOneNumberALineAndNamesABadLine) {
  scratch_folder folder("instance_file");
  struct file_case {
    const char* text;
    std::vector<double> values;
    const char* error;  // after the path
  };
  const file_case cases[] = {
      {"1\n2.5\n 0 \n", {1, 2.5, 0}, ""},
      {"3\r\n4", {3, 4}, ""},
      {"", {}, ""},
      {"1\n\n2\n", {}, " line 2: '' is not a number"},
      {"1\n2\nthree\n", {}, " line 3: 'three' is not a number"},
      {"1 2\n", {}, " line 1: '1 2' is not a number"},
  };
  for (const file_case& c : cases) {
    const std::string path = folder.path("values");
    std::ofstream(path, std::ios::binary) << c.text;
    std::vector<double> values;
    std::string error;
    const bool read = read_instance_values(path.c_str(), &values, &error);
    EXPECT_EQ(read, *c.error == '\0') << c.text;
    if (read)
      EXPECT_EQ(values, c.values);
    else
      EXPECT_EQ(error, path + c.error);
  }
  std::vector<double> values;
  std::string error;
  EXPECT_FALSE(read_instance_values(folder.path("none").c_str(), &values, &error));
  EXPECT_EQ(error.rfind("can't open ", 0), 0u) << error;
}

}  // namespace

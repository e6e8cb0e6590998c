#include "core/cross_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "solvers/sparse_rows.h"
#include "support/capture_output.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

const int unwritten = -12345;

solver_params params_for(int type) { return solver_params{type, 0.01, 1, 0, nullptr, nullptr}; }

std::vector<int> cross_validate_quietly(const sample_set& set, const solver_params& params,
                                        int fold_count) {
  std::vector<int> predicted(set.count, unwritten);
  captured_stream output;
  cross_validate({&set, &params}, fold_count, predicted.data());
  return predicted;
}

// Samples with empty rows: every weight is 0, so every score is exactly 0, and
// a fold's prediction names a class by its place in the fold's training order:
// label[1] (the second label met) with two classes, label[0] with one class or
// more than two, 0 without classes. That makes the shuffle, the fold bounds and
// the order of the training part all visible in the predicted labels.
struct blank_rows {
  std::vector<int> labels;
  std::vector<feature_entry> terminator{{-1, 0}};
  std::vector<feature_entry*> rows;
  sample_set set{};

  explicit blank_rows(std::vector<int> labels_in) : labels(std::move(labels_in)) {
    rows.assign(labels.size(), terminator.data());
    set = sample_set{static_cast<int>(labels.size()), 1, labels.data(), rows.data(), -1};
  }
};

// The expected predictions, worked out from the generator independently.
std::vector<int> blank_row_oracle(const std::vector<int>& labels, int fold_count) {
  const int count = static_cast<int>(labels.size());
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  solve_context().shuffle_prefix(order.data(), count);
  std::vector<int> predicted(count, unwritten);
  fold_count = std::min(fold_count, count);  // one sample a fold at most
  for (int f = 0; f < fold_count; ++f) {
    int begin = static_cast<int>(std::int64_t{f} * count / fold_count);
    int end = static_cast<int>(std::int64_t{f + 1} * count / fold_count);
    std::vector<int> met;  // labels of the training part, by first appearance
    for (int j = 0; j < count; ++j) {
      if (j >= begin && j < end) continue;
      int y = labels[order[j]];
      if (std::find(met.begin(), met.end(), y) == met.end()) met.push_back(y);
    }
    int label = met.empty() ? 0 : met.size() == 2 ? met[1] : met[0];
    for (int j = begin; j < end; ++j) predicted[order[j]] = label;
  }
  return predicted;
}

TEST(CrossValidate, ShuffleFoldBoundsAndTrainingOrderMatchAnIndependentReplay) {
  struct {
    int count, fold_count;
    int label_kinds;
  } cases[] = {
      {5, 2, 2},   // bounds 0, 2, 5
      {10, 3, 2},  // fold sizes 3, 3, 4
      {10, 4, 2},  // fold sizes 2, 3, 2, 3
      {3, 5, 2},   // three folds of one sample, as bounds 0, 0, 1, 1, 2, 3 would give
      {7, 7, 2},   // leave one out
      {40, 6, 2},  // several two-class folds
      {40, 5, 3},  // folds of three classes: one-versus-rest
      {12, 4, 1},  // a single label throughout
      {1, 2, 2},   // the lone sample's fold trains on nothing
      {0, 3, 2},
  };
  for (const auto& c : cases) {
    std::vector<int> labels(c.count);
    for (int i = 0; i < c.count; ++i) labels[i] = 3 + ((i * i + i / 3) % c.label_kinds);
    blank_rows data(labels);
    for (int type : {L2_LR, L2LOSS_SVM}) {
      std::srand(7);
      std::vector<int> expected = blank_row_oracle(labels, c.fold_count);
      const int next_draw = std::rand();
      std::srand(7);
      std::vector<int> predicted = cross_validate_quietly(data.set, params_for(type), c.fold_count);
      EXPECT_EQ(predicted, expected) << c.count << " samples, " << c.fold_count << " folds";
      // Exactly count draws: the primal solvers draw nothing themselves.
      EXPECT_EQ(std::rand(), next_draw) << c.count << " samples, " << c.fold_count << " folds";
    }
  }
}

TEST(CrossValidate, EverySampleIsPredictedOnceWhateverTheSolver) {
  owned_samples data = owned_samples::random(23, 8, 4, 17, 0.1);
  for (int type : all_solver_types())
    for (int fold_count : {2, 5, 23, 30}) {
      std::srand(1);
      std::vector<int> predicted = cross_validate_quietly(data.set, params_for(type), fold_count);
      for (int s = 0; s < data.set.count; ++s)
        EXPECT_TRUE(predicted[s] == 1 || predicted[s] == -1)
            << "type " << type << ", " << fold_count << " folds, sample " << s;
    }
}

TEST(CrossValidate, RepeatsExactlyAfterReseeding) {
  owned_samples data = owned_samples::random(60, 10, 4, 29, 0.15);
  for (int i = 0; i < 60; i += 4) data.labels[i] = 2;  // three classes
  for (int type : all_solver_types()) {
    std::srand(1);
    std::vector<int> first = cross_validate_quietly(data.set, params_for(type), 5);
    const int after_first = std::rand();
    std::srand(1);
    std::vector<int> second = cross_validate_quietly(data.set, params_for(type), 5);
    EXPECT_EQ(first, second) << "type " << type;
    EXPECT_EQ(std::rand(), after_first) << "type " << type;
  }
}

// With two samples and two folds, each fold trains on the other sample only:
// a one-class classifier, which predicts its single label for anything.
TEST(CrossValidate, AFoldTrainedOnOneLabelPredictsThatLabel) {
  owned_samples data = owned_samples::from_dense({{1, 0.5}, {-1, 2}}, {4, 8}, 1);
  for (int type : all_solver_types()) {
    std::srand(1);
    EXPECT_EQ(cross_validate_quietly(data.set, params_for(type), 2), (std::vector<int>{8, 4}))
        << "type " << type;
  }
}

// Regression: with one sample, its fold trains on no samples and the
// classifier has no classes; predicting from it must not read a label array.
TEST(CrossValidate, ALoneSampleIsPredictedAsZeroByEverySolver) {
  owned_samples data = owned_samples::from_dense({{1, 2}}, {6}, 1);
  for (int type : all_solver_types()) {
    std::srand(1);
    EXPECT_EQ(cross_validate_quietly(data.set, params_for(type), 3), (std::vector<int>{0}))
        << "type " << type;
  }
}

// Regression: every one of 2^31 - 1 folds was trained, most of them on the
// whole set to predict nothing, after allocating 8 GB of fold bounds.
TEST(CrossValidate, AHugeFoldCountIsOneSampleAFold) {
  owned_samples data = owned_samples::random(12, 4, 2, 3);
  for (int type : all_solver_types()) {
    std::srand(1);
    std::vector<int> one_a_fold = cross_validate_quietly(data.set, params_for(type), 12);
    std::srand(1);
    EXPECT_EQ(cross_validate_quietly(data.set, params_for(type), 2147483647), one_a_fold)
        << "type " << type;
  }
  blank_rows none({});
  EXPECT_TRUE(cross_validate_quietly(none.set, params_for(2), 5).empty());
}

TEST(CrossValidate, SeparableDataIsPredictedCorrectly) {
  std::vector<std::vector<double>> points;
  std::vector<int> labels;
  for (int i = 0; i < 30; ++i) {
    bool high = i % 3 != 0;
    points.push_back({(high ? 2.0 : -2.0) + 0.1 * (i % 4), 0.2 * (i % 5) - 0.4});
    labels.push_back(high ? 1 : 9);
  }
  owned_samples data = owned_samples::from_dense(points, labels, 1);
  for (int type : all_solver_types()) {
    std::srand(1);
    EXPECT_EQ(cross_validate_quietly(data.set, params_for(type), 5), labels) << "type " << type;
  }
}

}  // namespace

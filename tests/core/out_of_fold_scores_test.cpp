// Out-of-fold labels and scores against a replay that trains every fold with
// train_classifier and predicts its held-out part itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/prediction.h"
#include "core/training.h"
#include "support/capture_output.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// The score a classifier gives class `label`: its column's value, -inf for a
// class it never saw; a two-class classifier's single column scores label[0]
// against label[1], so label[1] gets its negation.
double class_score(const classifier* model, const double* raw, int label) {
  const int* found = std::find(model->label, model->label + model->nr_class, label);
  if (found == model->label + model->nr_class) return -inf;
  const int k = static_cast<int>(found - model->label);
  if (weight_columns(model->nr_class, model->params.solver_type) == 1 && model->nr_class == 2)
    return k == 0 ? raw[0] : -raw[0];
  return raw[k];
}

struct replay_result {
  std::vector<int> labels;
  std::vector<double> scores;  // one row of `columns` per sample
  int columns = 0;
  int folds_in_other_order = 0;  // folds whose first class is not the set's
  int folds_lacking_a_class = 0;
  int next_draw = 0;
};

// Everything from scratch: the shuffle drawn with rand(), the folds cut at
// floor(f * count / folds), the whole set's columns from a classifier trained
// on all of it (before the generator is seeded with `seed`).
replay_result replay(const sample_set& set, const solver_params& params, int fold_count,
                     unsigned seed) {
  replay_result out;
  captured_stream quiet;
  classifier_ptr whole(train_classifier({&set, &params}));
  std::srand(seed);
  const int classes = whole->nr_class;
  out.columns = weight_columns(classes, params.solver_type);
  const int count = set.count;
  std::vector<int> order(count);
  for (int i = 0; i < count; ++i) order[i] = i;
  for (int i = 0; i < count; ++i) std::swap(order[i], order[i + std::rand() % (count - i)]);
  out.labels.assign(count, -12345);
  out.scores.assign(static_cast<std::size_t>(count) * out.columns, -12345);
  fold_count = std::min(fold_count, count);
  for (int f = 0; f < fold_count; ++f) {
    const int begin = static_cast<int>(std::int64_t{f} * count / fold_count);
    const int end = static_cast<int>(std::int64_t{f + 1} * count / fold_count);
    std::vector<int> labels;
    std::vector<feature_entry*> rows;
    for (int j = 0; j < count; ++j)
      if (j < begin || j >= end) {
        labels.push_back(set.labels[order[j]]);
        rows.push_back(set.rows[order[j]]);
      }
    const sample_set part{static_cast<int>(labels.size()), set.feature_count, labels.data(),
                          rows.data(), set.bias};
    classifier_ptr model(train_classifier({&part, &params}));
    if (model->nr_class > 0 && model->label[0] != whole->label[0]) ++out.folds_in_other_order;
    if (model->nr_class < classes) ++out.folds_lacking_a_class;
    std::vector<double> raw(std::max(1, classes));
    for (int j = begin; j < end; ++j) {
      const int s = order[j];
      out.labels[s] = decision_values(model.get(), set.rows[s], raw.data());
      double* row = &out.scores[static_cast<std::size_t>(s) * out.columns];
      for (int k = 0; k < out.columns; ++k) {
        if (model->nr_class == 0)
          row[k] = std::nan("");
        else if (out.columns == 1 && classes == 2)  // label[0] against label[1]
          row[k] = (class_score(model.get(), raw.data(), whole->label[0]) -
                    class_score(model.get(), raw.data(), whole->label[1])) /
                   2;
        else
          row[k] = class_score(model.get(), raw.data(), whole->label[k]);
      }
    }
  }
  out.next_draw = std::rand();
  return out;
}

owned_samples with_labels(owned_samples data, const std::vector<int>& pattern) {
  for (std::size_t i = 0; i < data.labels.size(); ++i) data.labels[i] = pattern[i % pattern.size()];
  return data;
}

void expect_same_scores(const std::vector<double>& expected, const std::vector<double>& actual,
                        const std::string& where) {
  ASSERT_EQ(expected.size(), actual.size()) << where;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << where << ", entry " << i;
    } else {
      EXPECT_EQ(expected[i], actual[i]) << where << ", entry " << i;
    }
  }
}

TEST(OutOfFoldScores, MatchAReplayOfEveryFoldInTheWholeSetsColumns) {
  struct {
    const char* name;
    std::vector<int> pattern;  // labels, repeated over the samples
    int count, fold_count;
    std::vector<int> types;
    bool other_order;  // some fold must meet the classes in another order
  } cases[] = {
      {"two classes", {2, 5, 5, 5, 2, 5}, 40, 4, {0, 1, 2, 3, 5, 6}, true},
      {"three classes", {3, 1, 2, 2, 1}, 45, 5, {0, 1, 2, 3, 5, 6}, true},
      {"Crammer-Singer, two classes", {5, 2, 2, 2}, 32, 4, {4}, true},
      {"Crammer-Singer, three classes", {3, 1, 2}, 36, 4, {4}, true},
  };
  for (const auto& c : cases) {
    owned_samples data = with_labels(owned_samples::random(c.count, 6, 3, 11), c.pattern);
    for (int type : c.types) {
      const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
      const std::string where = std::string(c.name) + ", type " + std::to_string(type);
      replay_result expected = replay(data.set, params, c.fold_count, 3);
      if (c.other_order) {
        EXPECT_GT(expected.folds_in_other_order, 0) << where;
      }

      std::srand(3);
      std::vector<int> labels(data.set.count);
      std::vector<double> scores(static_cast<std::size_t>(data.set.count) * expected.columns);
      {
        captured_stream quiet;
        EXPECT_EQ(whole_set_layout(&data.set, type).columns, expected.columns) << where;
        cross_validate_with_scores({&data.set, &params}, c.fold_count, labels.data(),
                                   scores.data());
      }
      EXPECT_EQ(labels, expected.labels) << where;
      expect_same_scores(expected.scores, scores, where);
      EXPECT_EQ(std::rand(), expected.next_draw) << where << ": the draws differ";
    }
  }
}

// A class of one sample is missing from the training part of the fold that
// holds it: two classes give that fold +-inf (it can only answer the class it
// saw), three classes -inf in the missing class's column.
TEST(OutOfFoldScores, AFoldLackingAClassWritesInfinityForTheClassItNeverSaw) {
  struct {
    const char* name;
    int rare_label;
    std::vector<int> pattern;
    std::vector<int> types;
  } cases[] = {
      {"two classes", 9, {1}, {0, 1, 2, 3, 4}},
      {"three classes", 9, {1, 2}, {0, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    owned_samples data = with_labels(owned_samples::random(20, 5, 3, 23), c.pattern);
    data.labels[7] = c.rare_label;
    for (int type : c.types) {
      const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
      const std::string where = std::string(c.name) + ", type " + std::to_string(type);
      replay_result expected = replay(data.set, params, 4, 5);
      EXPECT_EQ(expected.folds_lacking_a_class, 1) << where;
      std::srand(5);
      std::vector<int> labels(data.set.count);
      std::vector<double> scores(static_cast<std::size_t>(data.set.count) * expected.columns);
      {
        captured_stream quiet;
        cross_validate_with_scores({&data.set, &params}, 4, labels.data(), scores.data());
      }
      EXPECT_EQ(labels, expected.labels) << where;
      expect_same_scores(expected.scores, scores, where);
      // The rare class came last, so its column is the last one.
      const double rare_score = scores[8 * static_cast<std::size_t>(expected.columns) - 1];
      EXPECT_TRUE(std::isinf(rare_score)) << where << ": " << rare_score;
    }
  }
}

TEST(OutOfFoldScores, LabelsAndDrawsAreThoseOfPlainCrossValidation) {
  owned_samples data = with_labels(owned_samples::random(50, 8, 4, 31), {4, 7, 7, 1});
  for (int type : all_solver_types()) {
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    captured_stream quiet;
    std::srand(1);
    std::vector<int> plain(data.set.count);
    cross_validate({&data.set, &params}, 5, plain.data());
    const int after_plain = std::rand();
    std::srand(1);
    std::vector<int> labels(data.set.count);
    std::vector<double> scores(data.set.count * 4);
    cross_validate_with_scores({&data.set, &params}, 5, labels.data(), scores.data());
    const int after_scores = std::rand();
    quiet.finish();
    EXPECT_EQ(labels, plain) << "type " << type;
    EXPECT_EQ(after_scores, after_plain) << "type " << type;
  }
}

// A lone sample's fold trains on nothing: no score to give.
TEST(OutOfFoldScores, AFoldWithoutTrainingSamplesGivesNaN) {
  owned_samples data = owned_samples::from_dense({{1, 2}}, {6}, 1);
  const solver_params params{2, 0.01, 1, 0, nullptr, nullptr};
  int label = -1;
  double score = 0;
  std::srand(1);
  cross_validate_with_scores({&data.set, &params}, 3, &label, &score);
  EXPECT_EQ(label, 0);
  EXPECT_TRUE(std::isnan(score));
}

// Folds as tasks: every thread count gives the labels of the parallel
// cross_validate and one set of scores.
TEST(OutOfFoldScores, ParallelModeGivesOneResultForEveryThreadCount) {
  owned_samples data = with_labels(owned_samples::random(60, 8, 4, 37), {2, 9, 9, 4});
  for (int type : {0, 1, 3, 4}) {
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    captured_stream quiet;
    std::vector<int> plain(data.set.count);
    cross_validate({&data.set, &params, execution_of_threads(2)}, 5, plain.data());
    std::vector<double> first_scores;
    for (int threads : {1, 2, 5}) {
      std::vector<int> labels(data.set.count);
      std::vector<double> scores(data.set.count * 3);
      cross_validate_with_scores({&data.set, &params, execution_of_threads(threads)}, 5,
                                 labels.data(), scores.data());
      EXPECT_EQ(labels, plain) << "type " << type << ", " << threads << " threads";
      if (first_scores.empty()) first_scores = scores;
      EXPECT_EQ(scores, first_scores) << "type " << type << ", " << threads << " threads";
    }
  }
}

}  // namespace

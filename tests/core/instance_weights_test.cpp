// Instance weights through the training driver, cross-validation and the cost
// search's lowest cost, against the independent solve the weights stand for:
// integer weight k is k copies of the instance (0 copies: left out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/sparse_rows.h"
#include "support/capture_output.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

// 0 to 3 copies; the first instances of the classes keep theirs, so that the
// classes meet in the same order with and without the weights.
std::vector<int> copies_of(int count) {
  std::vector<int> copies(count);
  for (int i = 0; i < count; ++i) copies[i] = i < 6 ? 1 + i % 3 : (i * 7) % 4;
  return copies;
}

owned_samples weighted(const owned_samples& data, const std::vector<int>& copies) {
  owned_samples set(data);
  set.weights.assign(copies.begin(), copies.end());
  set.link();
  return set;
}

std::vector<double> train_weights(const sample_set& set, int type, double eps, execution run) {
  const solver_params params{type, eps, 0.7, 0, nullptr, nullptr};
  std::srand(1);
  captured_stream quiet;
  classifier_ptr model(train_classifier({&set, &params, run}));
  const std::size_t size =
      static_cast<std::size_t>(set.feature_count) * weight_columns(model->nr_class, type);
  return std::vector<double>(model->w, model->w + size);
}

const execution serial{}, parallel{execution_mode::parallel, 3};

TEST(InstanceWeights, WeightKTrainsAsKCopiesForEveryTypeSerialAndParallel) {
  for (const owned_samples& data :
       {three_classes(150, 3, 1.5), owned_samples::random(120, 8, 4, 5)}) {
    const std::vector<int> copies = copies_of(data.set.count);
    const owned_samples copied = repeated(data.set, copies);
    const owned_samples by_weight = weighted(data, copies);
    for (int type : all_solver_types()) {
      for (const execution& run : {serial, parallel}) {
        SCOPED_TRACE(testing::Message() << "type " << type << (run.parallel() ? " -n 3" : ""));
        const std::vector<double> a = train_weights(by_weight.set, type, 1e-7, run);
        const std::vector<double> b = train_weights(copied.set, type, 1e-7, run);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t j = 0; j < a.size(); ++j)
          EXPECT_NEAR(a[j], b[j], 2e-4 * (1 + std::fabs(b[j]))) << "w" << j;
      }
    }
  }
}

// Weights of 0 and 1 only: the same working set as the set without the
// zero-weight instances, so the same bits, the dual's draws included.
TEST(InstanceWeights, WeightZeroIsLeavingTheInstanceOutBitForBit) {
  const owned_samples data = three_classes(90, 7, 1.5);
  std::vector<int> copies = copies_of(data.set.count);
  for (int& k : copies) k = k > 0;
  const owned_samples left_out = repeated(data.set, copies);
  const owned_samples by_weight = weighted(data, copies);
  for (int type : all_solver_types())
    for (const execution& run : {serial, parallel})
      EXPECT_EQ(train_weights(by_weight.set, type, 0.01, run),
                train_weights(left_out.set, type, 0.01, run))
          << "type " << type << (run.parallel() ? " -n 3" : "");
}

// The primal tolerance counts summed weights, the cost search's lowest cost
// sums them too: both as for the copies, to the bit for whole weights.
TEST(InstanceWeights, ToleranceAndLowestCostCountWeightsAsCopies) {
  const owned_samples data = owned_samples::random(60, 5, 3, 11);
  std::vector<int> copies = copies_of(data.set.count);
  const owned_samples copied = repeated(data.set, copies);
  const owned_samples by_weight = weighted(data, copies);
  EXPECT_EQ(two_class_tolerance(&by_weight.set, L2LOSS_SVM, 0.01),
            two_class_tolerance(&copied.set, L2LOSS_SVM, 0.01));
  EXPECT_EQ(derived_lowest_cost(&by_weight.set), derived_lowest_cost(&copied.set));
  // Only zero weights on the longest row: it no longer bounds the cost.
  owned_samples longest_left = weighted(data, std::vector<int>(data.set.count, 1));
  int longest = 0;
  for (int i = 1; i < data.set.count; ++i)
    if (row_squared_norm(data.set.rows[i]) > row_squared_norm(data.set.rows[longest])) longest = i;
  longest_left.weights[longest] = 0;
  std::vector<int> keep(data.set.count, 1);
  keep[longest] = 0;
  const owned_samples kept = repeated(data.set, keep);
  EXPECT_EQ(derived_lowest_cost(&longest_left.set), derived_lowest_cost(&kept.set));
}

// Weights of 1 change no bit of a cross-validation (folds, draws, fold
// trainings); given_folds_test.cpp checks that each fold trains with its own
// instances' weights.
TEST(InstanceWeights, CrossValidationTrainsEachFoldWithItsWeights) {
  const owned_samples data = three_classes(90, 9, 1.5);
  const owned_samples ones = weighted(data, std::vector<int>(data.set.count, 1));
  for (int type : all_solver_types()) {
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    std::vector<int> plain(data.set.count), with_ones(data.set.count);
    captured_stream quiet;
    std::srand(1);
    cross_validate({&data.set, &params}, 4, plain.data());
    std::srand(1);
    cross_validate({&ones.set, &params}, 4, with_ones.data());
    EXPECT_EQ(plain, with_ones) << "type " << type;
  }
}

}  // namespace

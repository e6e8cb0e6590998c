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

// The first-order condition of the weighted problem, written out here from
// the loss formulas rather than taken from the objectives the solver
// minimises: column k of a trust-region type minimises
//   f(w) = 1/2 |w|^2 + sum_i C_i loss(y_i w.x_i),  C_i = side's cost x weight_i,
// so its gradient w + sum_i C_i y_i loss'(m_i) x_i vanishes there; f is
// 1-strongly convex, so a small gradient pins w. The weights are unequal,
// non-integer and include 0, and a class factor makes the sides' costs differ.
// (At eps 1e-10 the runs end when a step's reduction falls below 1e-12 |f|,
// with |grad f| near 1e-7 |grad f(0)|: hence the bound 1e-6.)
TEST(InstanceWeights, PrimalTypesReachTheMinimumOfTheWeightedObjective) {
  const struct {
    int type;
    double (*slope)(double m);  // loss'(m)
  } losses[] = {
      {L2_LR, [](double m) { return -1 / (1 + std::exp(m)); }},
      {L2LOSS_SVM, [](double m) { return m < 1 ? -2 * (1 - m) : 0.0; }},
      {L2_LS, [](double m) { return -2 * (1 - m); }},
      {L2_EXP, [](double m) { return -std::exp(-m); }},
  };
  int factor_labels[] = {1};
  double factors[] = {2.5};
  const double C = 0.7;
  auto class_cost = [&](int label) { return label == 1 ? C * factors[0] : C; };
  for (const owned_samples& data :
       {three_classes(90, 13, 1.5), owned_samples::random(80, 8, 4, 17)}) {
    owned_samples by_weight(data);
    for (int i = 0; i < data.set.count; ++i)
      by_weight.weights.push_back(i % 9 == 4 ? 0 : 0.2 + 0.35 * ((i * 5) % 8));
    by_weight.link();
    const sample_set& set = by_weight.set;
    for (const auto& loss : losses) {
      for (const execution& run : {serial, parallel}) {
        SCOPED_TRACE(testing::Message() << "type " << loss.type << ", " << set.count << " samples"
                                        << (run.parallel() ? " -n 3" : ""));
        const solver_params params{loss.type, 1e-10, C, 1, factor_labels, factors};
        classifier_ptr model;
        {
          std::srand(1);
          captured_stream quiet;
          model.reset(train_classifier({&set, &params, run}));
        }
        const int columns = weight_columns(model->nr_class, loss.type);
        for (int k = 0; k < columns; ++k) {
          // One column scores label[0] against label[1] at their class costs;
          // one-versus-rest puts the other classes at the plain C.
          const double positive_cost = class_cost(model->label[k]);
          const double negative_cost = columns == 1 ? class_cost(model->label[1]) : C;
          std::vector<double> w(set.feature_count);
          for (int j = 0; j < set.feature_count; ++j) w[j] = model->w[j * columns + k];
          std::vector<double> gradient = w, at_zero(set.feature_count, 0.0);
          for (int i = 0; i < set.count; ++i) {
            const double y = set.labels[i] == model->label[k] ? 1 : -1;
            const double cost = (y > 0 ? positive_cost : negative_cost) * set.weights[i];
            const double by = cost * y * loss.slope(y * row_dot(set, i, w.data()));
            const double by_at_zero = cost * y * loss.slope(0);
            const std::vector<double> x = dense_row(set, i);
            for (int j = 0; j < set.feature_count; ++j) {
              gradient[j] += by * x[j];
              at_zero[j] += by_at_zero * x[j];
            }
          }
          double norm = 0, norm_at_zero = 0;
          for (int j = 0; j < set.feature_count; ++j) {
            norm += gradient[j] * gradient[j];
            norm_at_zero += at_zero[j] * at_zero[j];
          }
          EXPECT_LE(std::sqrt(norm), 1e-6 * std::sqrt(norm_at_zero)) << "column " << k;
        }
      }
    }
  }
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

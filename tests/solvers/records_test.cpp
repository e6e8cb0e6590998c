#include "solvers/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/solver_types.h"

namespace {

solver_params params_with(int type, double eps, double C) {
  return solver_params{type, eps, C, 0, nullptr, nullptr};
}

const char* check(int type, double eps, double C) {
  solver_params params = params_with(type, eps, C);
  return validate_params(nullptr, &params);
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(ValidateParams, AnswersWithTheFirstBrokenRuleInOrder) {
  struct {
    int type;
    double eps, C;
    const char* expected;
  } cases[] = {
      {2, 0, 0, "eps <= 0"},  // the tolerance is tested first
      {2, -1, 1, "eps <= 0"},
      {9, 0.1, 0, "C <= 0"},
      {-1, 0.1, 1, "unknown solver type"},  // negative types are refused too
      {unknown_solver_type(), 0.1, 1, "unknown solver type"},
      {std::numeric_limits<int>::min(), 0.1, 1, "unknown solver type"},
      // NaN is not <= 0, so it passes the first two rules and meets its own.
      {2, nan, 1, "eps is not a finite number"},
      {2, inf, 1, "eps is not a finite number"},
      {2, -inf, 1, "eps <= 0"},
      {unknown_solver_type(), inf, 1, "unknown solver type"},  // an unknown -s keeps +infinity
      {2, 0.1, nan, "C is not a finite number"},
      {2, 0.1, inf, "C is not a finite number"},
      {2, nan, nan, "eps is not a finite number"},
  };
  for (const auto& c : cases) {
    const char* text = check(c.type, c.eps, c.C);
    ASSERT_NE(text, nullptr) << c.type;
    EXPECT_STREQ(text, c.expected) << "type " << c.type << " eps " << c.eps << " C " << c.C;
  }
  for (int type : all_solver_types()) EXPECT_EQ(check(type, 0.01, 1), nullptr) << type;
}

// A zero factor gave class cost 0, and the squared-hinge dual's diagonal
// 0.5 / 0 turned the whole weight vector into NaN.
TEST(ValidateParams, RefusesClassWeightsThatGiveAZeroOrMeaninglessCost) {
  struct {
    std::vector<double> factors;
    const char* expected;
  } cases[] = {
      {{2, 0.5}, nullptr},
      {{1e-300}, nullptr},
      {{0}, "class weight must be a positive number"},
      {{-1}, "class weight must be a positive number"},
      {{2, nan}, "class weight must be a positive number"},
      {{inf}, "class weight must be a positive number"},
      {{-0.0}, "class weight must be a positive number"},
  };
  for (auto& c : cases) {
    std::vector<int> labels(c.factors.size(), 1);
    solver_params params{L2LOSS_SVM_DUAL, 0.1, 1, static_cast<int>(c.factors.size()), labels.data(),
                         c.factors.data()};
    const char* text = validate_params(nullptr, &params);
    if (c.expected == nullptr)
      EXPECT_EQ(text, nullptr) << c.factors.back();
    else
      EXPECT_STREQ(text, c.expected) << c.factors.back();
  }
  // The earlier rules still come first.
  std::vector<int> label = {1};
  std::vector<double> zero = {0};
  solver_params params{L2LOSS_SVM_DUAL, 0.1, 0, 1, label.data(), zero.data()};
  EXPECT_STREQ(validate_params(nullptr, &params), "C <= 0");
}

// Each factor finite, the class cost not: -c 1e300 -w1 1e300 trained on an
// infinite cost ("Objective value = -nan" from Crammer-Singer, w = 0 from the
// trust-region types). The cost of a class is C times every factor naming it.
TEST(ValidateParams, RefusesAClassCostThatOverflowsOrUnderflows) {
  const char* refused = "C times the class weights of a label is not a positive finite number";
  struct {
    double C;
    std::vector<int> labels;
    std::vector<double> factors;
    const char* expected;
  } cases[] = {
      {1e300, {1}, {1e300}, refused},
      {1e300, {1}, {1e8}, nullptr},               // 1e308 still fits
      {1e200, {1, 1}, {1e100, 1e100}, refused},   // two factors of one label multiply
      {1e200, {1, -1}, {1e100, 1e100}, nullptr},  // of two labels they do not
      {1e-200, {2}, {1e-200}, refused},           // 0 after underflow: a zero cost
      {1e300, {5, 1}, {2, 1e-300}, nullptr},
  };
  for (auto& c : cases) {
    solver_params params{
        MCSVM_CS, 0.1, c.C, static_cast<int>(c.factors.size()), c.labels.data(), c.factors.data()};
    const char* text = validate_params(nullptr, &params);
    if (c.expected == nullptr)
      EXPECT_EQ(text, nullptr) << c.C << " x " << c.factors[0];
    else
      EXPECT_STREQ(text, c.expected) << c.C << " x " << c.factors[0];
  }
}

TEST(WeightLayout, ColumnsAndRowsFollowClassCountTypeAndBias) {
  EXPECT_EQ(weight_columns(2, L2_LR), 1);
  EXPECT_EQ(weight_columns(2, MCSVM_CS), 2);
  EXPECT_EQ(weight_columns(3, L2_LR), 3);
  EXPECT_EQ(weight_columns(3, MCSVM_CS), 3);
  EXPECT_EQ(weight_rows(5, 1.0), 6);
  EXPECT_EQ(weight_rows(5, 0.0), 6);  // a bias of 0 still has its column
  EXPECT_EQ(weight_rows(5, -1.0), 5);
  // Three classes, bias 1, five features: 18 weights, class label[2]'s bias weight last.
  int columns = weight_columns(3, L2_LS);
  int rows = weight_rows(5, 1.0);
  EXPECT_EQ(rows * columns, 18);
  EXPECT_EQ((rows - 1) * columns + 2, 17);
}

// The first seven names are the classifier file's since its first version:
// stored models rely on every one. Every row is found by its number and its
// name, the numbers run from 0 without gaps (the struct's message names the
// range) and no two rows share a name.
TEST(SolverKinds, KeepTheFileNamesAndFindEachTypeByNumberAndName) {
  const char* stored[] = {"L2_LR",    "L2LOSS_SVM_DUAL", "L2LOSS_SVM", "L1LOSS_SVM_DUAL",
                          "MCSVM_CS", "L2_LS",           "L2_EXP"};
  ASSERT_GE(solver_kind_count, 7);
  for (int type = 0; type < 7; ++type) EXPECT_STREQ(find_solver_kind(type)->name, stored[type]);
  for (int k = 0; k < solver_kind_count; ++k) {
    const solver_kind_info& kind = solver_kinds[k];
    EXPECT_EQ(kind.type, k);
    EXPECT_EQ(find_solver_kind(kind.type), &kind);
    EXPECT_EQ(find_solver_kind(kind.name), &kind) << kind.name;
  }
  EXPECT_EQ(find_solver_kind(-1), nullptr);
  EXPECT_EQ(find_solver_kind(solver_kind_count), nullptr);
  EXPECT_EQ(find_solver_kind("L2_lr"), nullptr);
}

TEST(Release, AcceptsRecordsWithoutArrays) {
  solver_params params = params_with(2, 0.1, 1);
  release_params(&params);  // both arrays none: nothing to free
  params.weight_count = 1;
  params.weight_labels = allocate_array<int>(1);
  params.weights = allocate_array<double>(1);
  release_params(&params);
  EXPECT_EQ(params.weight_count, 1);  // the record itself is left as it was

  classifier* model = allocate_array<classifier>(1);
  *model = classifier{};
  model->w = allocate_array<double>(3);
  release_classifier(model);  // label is none: w and the record are freed
}

TEST(Accessors, ReadTheRecordAndLeaveOutputUntouchedWithoutLabels) {
  int labels[] = {3, 1, 2};
  classifier model{};
  model.nr_class = 3;
  model.nr_feature = 5;
  EXPECT_EQ(classifier_nr_class(&model), 3);
  EXPECT_EQ(classifier_nr_feature(&model), 5);
  int out[3] = {7, 7, 7};
  classifier_labels(&model, out);
  EXPECT_EQ(out[0], 7);
  model.label = labels;
  classifier_labels(&model, out);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 2);
}

}  // namespace

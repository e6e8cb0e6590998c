// Training whose numbers leave the doubles: costs and feature values large
// enough to overflow, and NaN or infinite values the front ends would refuse
// (called on the core directly). Such a run used to end quietly with w = 0 or
// NaN, a classifier that answered one class for everything, or to loop: the
// trust-region tests never hold on NaN, an infinite curvature left the
// conjugate gradients without a step, and a NaN violation never falls below
// the dual solvers' tolerances. Now every solver ends it with
// non_finite_error, naming the cost, on every route: training, serial and
// parallel, cross-validation and the search over C. A run whose numbers stay
// finite is not touched, however large its cost.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/non_finite.h"
#include "support/capture_output.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const char* const too_large = ": the costs or the feature values are too large";

// 60 random rows over 8 features (four a row, values in [-1, 1]), every row
// scaled by scale and the bad value written into some of them; labels +1/-1,
// or three classes.
owned_samples made(double scale, double bad, int classes) {
  owned_samples samples = owned_samples::random(60, 8, 4, 17);
  for (auto& row : samples.row_storage)
    for (auto& entry : row)
      if (entry.index != -1) entry.value *= scale;
  if (bad != 0)
    for (int i = 0; i < samples.set.count; i += 7) samples.row_storage[i][0].value = bad;
  if (classes > 2)
    for (int i = 0; i < samples.set.count; i += 3) samples.labels[i] = 7;
  samples.link();
  return samples;
}

void expect_whole_model(const classifier& model, int classes, int features) {
  EXPECT_EQ(model.nr_class, classes);
  ASSERT_NE(model.label, nullptr);
  ASSERT_NE(model.w, nullptr);
  const int n = weight_rows(model.nr_feature, model.bias);
  EXPECT_EQ(n, features);
  // Read every weight, so that a short array shows under the sanitizers.
  volatile double sum = 0;
  const int columns = weight_columns(classes, model.params.solver_type);
  for (int k = 0; k < n * columns; ++k) sum = sum + model.w[k];
}

// The ways a cost reaches the solvers: training (serial, parallel),
// cross-validation (serial, parallel) and the search over C (serial,
// parallel; the grid holds only params.C). Each returns the error's text, or
// "" when the call ended normally.
enum class route {
  train,
  train_parallel,
  cross_validate,
  cross_validate_parallel,
  search,
  search_parallel
};
const route every_route[] = {route::train,          route::train_parallel,
                             route::cross_validate, route::cross_validate_parallel,
                             route::search,         route::search_parallel};

std::string error_of(route way, const sample_set& set, const solver_params& params) {
  captured_stream progress(captured_stream::standard_output);
  const int threads = (way == route::train_parallel || way == route::cross_validate_parallel ||
                       way == route::search_parallel)
                          ? 3
                          : 0;
  try {
    if (way == route::train || way == route::train_parallel) {
      classifier_ptr model(train_classifier({&set, &params, execution_of_threads(threads)}));
    } else if (way == route::cross_validate || way == route::cross_validate_parallel) {
      std::vector<int> predicted(set.count);
      cross_validate({&set, &params, execution_of_threads(threads)}, 3, predicted.data());
    } else {
      search_cost(&set, &params, {3, params.C, params.C, execution_of_threads(threads)});
    }
  } catch (const non_finite_error& failure) {
    progress.finish();
    return failure.what();
  }
  progress.finish();
  return "";
}

std::string route_name(route way) {
  const char* names[] = {"train", "train -n 3", "-v 3", "-v 3 -n 3", "-C", "-C -n 3"};
  return names[static_cast<int>(way)];
}

// The cases: -c 1e100 and feature values of 1e150 overflow the
// trust-region types' curvature (d.Hd) at the first conjugate-gradient step,
// which then built no step: w = 0, 43-50% accuracy. The dual types and
// Crammer-Singer work on |x_i|^2 and the dual variables instead, so a large
// cost does not overflow them; values near 1e160 do (|x_i|^2 > 1e308).
TEST(NonFiniteTraining, OverflowEndsEverySolverWithAnErrorNamingTheCost) {
  struct {
    int type;
    double C, scale;
    const char* quantity;
  } cases[] = {
      {L2_LR, 1e200, 1, "the objective's curvature"},
      {L2LOSS_SVM, 1e200, 1, "the objective's curvature"},
      {L2_LS, 1e200, 1, "the objective's curvature"},
      {L2_EXP, 1e200, 1, "the objective's curvature"},
      {L2_LR, 1, 1e150, "the objective's curvature"},
      {L2LOSS_SVM, 1, 1e150, "the objective's curvature"},
      {L2_LS, 1, 1e150, "the objective's curvature"},
      {L2_EXP, 1, 1e150, "the objective's curvature"},
      {L2LOSS_SVM_DUAL, 1, 1e160, "the objective's curvature"},
      {L1LOSS_SVM_DUAL, 1, 1e160, "the objective's curvature"},
      {MCSVM_CS, 1, 1e160, "the objective's curvature"},
  };
  for (const auto& c : cases) {
    for (int classes : {2, 3}) {
      const owned_samples samples = made(c.scale, 0, classes);
      const solver_params params{c.type, 0.1, c.C, 0, nullptr, nullptr};
      char expected[200];
      std::snprintf(expected, sizeof expected, "%s is not a finite number at C = %g%s", c.quantity,
                    c.C, too_large);
      for (route way : every_route)
        EXPECT_EQ(error_of(way, samples.set, params), expected)
            << "type " << c.type << ", C " << c.C << ", values x " << c.scale << ", " << classes
            << " classes, " << route_name(way);
    }
  }
}

// The dual types and Crammer-Singer stay finite at -c 1e100 (their numbers
// are the dual variables, bounded by the data, not by C): nothing may refuse
// them.
TEST(NonFiniteTraining, AHugeCostThatStaysFiniteTrainsAsBefore) {
  const owned_samples samples = made(1, 0, 2);
  for (int type : {L2LOSS_SVM_DUAL, L1LOSS_SVM_DUAL, MCSVM_CS}) {
    const solver_params params{type, 0.1, 1e100, 0, nullptr, nullptr};
    for (route way : {route::train, route::train_parallel, route::cross_validate})
      EXPECT_EQ(error_of(way, samples.set, params), "") << "type " << type << route_name(way);
    captured_stream progress(captured_stream::standard_output);
    classifier_ptr model(train_classifier({&samples.set, &params}));
    progress.finish();
    expect_whole_model(*model, 2, samples.set.feature_count);
    // Not the all-zero classifier an overflow left behind.
    const int weights = samples.set.feature_count * weight_columns(2, type);
    bool all_zero = true;
    for (int k = 0; k < weights; ++k) {
      EXPECT_TRUE(std::isfinite(model->w[k])) << "type " << type;
      all_zero = all_zero && model->w[k] == 0;
    }
    EXPECT_FALSE(all_zero) << "type " << type;
  }
}

// The class costs are named when the factors made them differ from C; each
// is finite (validate_params refuses the others), yet their problem overflows.
TEST(NonFiniteTraining, TheErrorNamesTheClassCostsWhenTheyDifferFromC) {
  const owned_samples samples = made(1, 0, 2);
  int label = 1;
  double factor = 1e200;
  const solver_params params{L2_LR, 0.1, 2, 1, &label, &factor};
  EXPECT_EQ(error_of(route::train, samples.set, params),
            std::string("the objective's curvature is not a finite number at C = 2 (class costs "
                        "2 to 2e+200)") +
                too_large);
}

// NaN and infinite values make the value, the gradient or a sample's
// curvature non-finite at once. The squared hinge (type 2) never counts a NaN
// margin as active (m < 1 is false; at w = 0 an infinite value gives the
// margin inf * 0 = NaN as well), so there the poisoned samples drop out and
// the run is normal.
TEST(NonFiniteTraining, NanAndInfiniteFeatureValuesEndWithAnError) {
  for (double bad : {nan, inf, -inf}) {
    for (int classes : {2, 3}) {
      const owned_samples samples = made(1, bad, classes);
      for (int type : all_solver_types()) {
        SCOPED_TRACE("type " + std::to_string(type) + ", value " + std::to_string(bad) + ", " +
                     std::to_string(classes) + " classes");
        const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
        const std::string error = error_of(route::train, samples.set, params);
        if (type == L2LOSS_SVM) {
          EXPECT_EQ(error, "");
        } else {
          EXPECT_NE(error.find(" is not a finite number at C = 1: "), std::string::npos) << error;
        }
      }
    }
  }
}

// NaN or infinite costs that skipped validate_params: the solvers still end,
// the trust-region types with the error, the dual types and Crammer-Singer
// with the error or with a whole model (an infinite or NaN bound on the dual
// variables clips nothing: a hard margin).
TEST(NonFiniteTraining, NanAndInfiniteCostsEndEverySolverAndCrossValidation) {
  const owned_samples samples = owned_samples::random(40, 6, 3, 5);
  for (double C : {nan, inf}) {
    for (int type : all_solver_types()) {
      SCOPED_TRACE("type " + std::to_string(type) + ", C " + std::to_string(C));
      const solver_params params{type, 0.01, C, 0, nullptr, nullptr};
      for (route way : {route::train, route::cross_validate}) {
        const std::string error = error_of(way, samples.set, params);
        if (error.empty()) {
          EXPECT_TRUE(type == L2LOSS_SVM_DUAL || type == L1LOSS_SVM_DUAL || type == MCSVM_CS);
        } else {
          EXPECT_NE(error.find(" is not a finite number at C = "), std::string::npos) << error;
        }
      }
    }
  }
}

// Finite but huge values (a feature or a -B of 1e96, a -c of 7e101) used to
// hang the trust-region types 0, 2, 5 and 6: d.Hd overflowed to +inf in the
// conjugate-gradient loop, alpha = rr / inf = 0, the residual never shrank and
// the loop never ended. Later the loop stopped with no step and the run gave
// w = 0; now it ends with the error, unless the curvature stays finite (the
// logistic and exponential losses flatten as the margins grow).
TEST(NonFiniteTraining, PrimalSolversEndOnHugeFiniteValues) {
  struct {
    double bias, C;
    std::vector<int> labels;
  } cases[] = {
      {1e90, 1, {1, 1, 1, -1, -1, -1}},
      {1e96, 1, {1, 2, 3, 1, 2, 3}},
      {1e150, 1, {1, 1, 1, -1, -1, -1}},
      {1, 7.17e101, {1, 2, 3, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    owned_samples samples = owned_samples::from_dense(
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, c.labels, c.bias);
    for (int type : {L2_LR, L2LOSS_SVM, L2_LS, L2_EXP}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", bias " + std::to_string(c.bias) + ", C " +
                   std::to_string(c.C));
      const solver_params params{type, 0.01, c.C, 0, nullptr, nullptr};
      const std::string error = error_of(route::train, samples.set, params);
      if (!error.empty()) {
        EXPECT_NE(error.find(" is not a finite number at C = "), std::string::npos) << error;
        continue;
      }
      EXPECT_TRUE(type == L2_LR || type == L2_EXP);
      captured_stream progress(captured_stream::standard_output);
      classifier_ptr model(train_classifier({&samples.set, &params}));
      progress.finish();
      expect_whole_model(*model, c.labels[1] == 1 ? 2 : 3, samples.set.feature_count);
    }
  }
}

}  // namespace

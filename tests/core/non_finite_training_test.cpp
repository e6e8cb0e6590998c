// Training on data the front ends would refuse, called on the core directly:
// NaN and infinite feature values, and NaN or infinite costs that skipped
// validate_params. None of it has a meaningful answer, but every solver must
// still return a whole classifier instead of looping: the trust-region
// solver's tests never hold on NaN, and a NaN violation never falls below
// the dual solvers' tolerances, so only their iteration limits end the runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "support/capture_output.h"
#include "support/sample_data.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// 60 random rows over 8 features, the bad value written into some of them.
owned_samples poisoned(double bad, int classes) {
  owned_samples samples = owned_samples::random(60, 8, 4, 17);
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

TEST(NonFiniteTraining, EverySolverReturnsOnNanAndInfiniteFeatureValues) {
  for (double bad : {nan, inf, -inf}) {
    for (int classes : {2, 3}) {
      owned_samples samples = poisoned(bad, classes);
      for (int type = L2_LR; type <= L2_EXP; ++type) {
        SCOPED_TRACE("type " + std::to_string(type) + ", value " + std::to_string(bad) + ", " +
                     std::to_string(classes) + " classes");
        solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
        captured_stream progress(captured_stream::standard_output);
        classifier_ptr model(train_classifier(&samples.set, &params));
        progress.finish();
        expect_whole_model(*model, classes, samples.set.feature_count);
      }
    }
  }
}

TEST(NonFiniteTraining, EverySolverReturnsOnNanAndInfiniteCostsAndCrossValidates) {
  owned_samples samples = owned_samples::random(40, 6, 3, 5);
  for (double C : {nan, inf}) {
    for (int type = L2_LR; type <= L2_EXP; ++type) {
      SCOPED_TRACE("type " + std::to_string(type) + ", C " + std::to_string(C));
      solver_params params{type, 0.01, C, 0, nullptr, nullptr};
      captured_stream progress(captured_stream::standard_output);
      classifier_ptr model(train_classifier(&samples.set, &params));
      std::vector<int> predicted(samples.set.count);
      cross_validate(&samples.set, &params, 3, predicted.data());
      progress.finish();
      expect_whole_model(*model, 2, samples.set.feature_count);
    }
  }
}

// Finite but huge values (a feature or a -B of 1e96, a -c of 7e101) used to
// hang the trust-region types 0, 2, 5 and 6: d.Hd overflowed to +inf in the
// conjugate-gradient loop, alpha = rr / inf = 0, the residual never shrank and
// the loop never ended. The loop now stops on a curvature that is not finite.
TEST(NonFiniteTraining, PrimalSolversReturnOnHugeFiniteValues) {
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
    const int classes = c.labels[1] == 1 ? 2 : 3;
    for (int type : {L2_LR, L2LOSS_SVM, L2_LS, L2_EXP}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", bias " + std::to_string(c.bias) + ", C " +
                   std::to_string(c.C));
      solver_params params{type, 0.01, c.C, 0, nullptr, nullptr};
      captured_stream progress(captured_stream::standard_output);
      classifier_ptr model(train_classifier(&samples.set, &params));
      progress.finish();
      expect_whole_model(*model, classes, samples.set.feature_count);
    }
  }
}

}  // namespace

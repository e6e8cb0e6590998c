// The training driver's regression route: one problem on the targets, the
// samples of weight 0 left out, the same bits for every thread count, the
// empty set, the memory refusal counting what the route allocates, -s 9's
// tolerance on centred, shifted and constant targets, and the cost search on
// targets far from 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/memory_check.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/progress.h"
#include "solvers/row_blocks.h"
#include "support/contexts.h"
#include "support/regression_data.h"
#include "support/solver_types.h"

namespace {

void collect(void* context, text_channel channel, const char* text, std::size_t length) {
  auto* out = static_cast<std::string*>(context);
  *out += channel == text_channel::progress ? "" : "[warning]";
  out->append(text, length);
}

struct trained {
  classifier_ptr model;
  std::vector<double> w;
  std::vector<solve_summary> summaries;
  std::string text;
};

trained train(const sample_set& set, solver_params params, int nr_thread = 0,
              warm_starts* starts = nullptr) {
  trained out;
  std::srand(1);  // the dual types' draws, the same for every run compared
  const solve_context collecting = context_with_sink({collect, &out.text});
  out.model.reset(train_classifier(
      {&set, &params, execution_of_threads(nr_thread), starts, 0, &out.summaries, &collecting}));
  out.w.assign(out.model->w, out.model->w + set.feature_count);
  return out;
}

solver_params params_of(int type, double C = 1, double eps = 1e-3, double p = 0.1) {
  solver_params params{type, eps, C, 0, nullptr, nullptr};
  params.p = p;
  return params;
}

// A regression model: no classes, no labels, one column, its parameters' p.
TEST(RegressionTraining, ModelHasNoClassesAndOneColumn) {
  const regression_samples data = random_regression(120, 8, 4, 3, 1.0);
  for (int type : regression_solver_types()) {
    SCOPED_TRACE(type);
    const trained run = train(data.set, params_of(type, 1, 1e-3, 0.25));
    EXPECT_EQ(run.model->nr_class, 0);
    EXPECT_EQ(run.model->label, nullptr);
    EXPECT_EQ(run.model->class_names, nullptr);
    EXPECT_EQ(run.model->sigmoid, nullptr);
    EXPECT_EQ(run.model->nr_feature, 8);
    EXPECT_EQ(run.model->bias, 1.0);
    EXPECT_EQ(run.model->params.p, 0.25);
    EXPECT_EQ(weight_columns(run.model->nr_class, type), 1);
    ASSERT_EQ(run.summaries.size(), 1u);
  }
}

// A sample of weight 0 is not in the problem: the weights, summaries and text
// are those of the set without it, bit for bit, serial and by row blocks
// (whose blocks are cut from the kept samples).
TEST(RegressionTraining, ZeroWeightsAreTheSetWithoutThem) {
  regression_samples weighted = random_regression(300, 12, 5, 7, 1.0);
  weighted.data.weights.assign(300, 1.0);
  for (int i = 0; i < 300; ++i) weighted.data.weights[i] = i % 7 == 2 ? 0.0 : 1 + i % 3;
  weighted.link();
  std::vector<std::vector<double>> rows;
  std::vector<double> targets, weights;
  for (int i = 0; i < 300; ++i)
    if (weighted.data.weights[i] > 0) {
      rows.push_back(dense_row(weighted.set, i));
      rows.back().pop_back();  // the bias entry, which from_dense adds again
      targets.push_back(weighted.targets[i]);
      weights.push_back(weighted.data.weights[i]);
    }
  regression_samples kept(owned_samples::from_dense(rows, std::vector<int>(rows.size()), 1.0),
                          targets);
  kept.data.weights = weights;
  kept.link();
  for (int type : regression_solver_types())
    for (int nr_thread : {0, 3}) {
      SCOPED_TRACE(std::to_string(type) + " -n " + std::to_string(nr_thread));
      const trained with = train(weighted.set, params_of(type), nr_thread);
      const trained without = train(kept.set, params_of(type), nr_thread);
      EXPECT_EQ(with.w, without.w);
      EXPECT_EQ(with.text, without.text);
      EXPECT_EQ(with.summaries[0].iterations, without.summaries[0].iterations);
    }
}

// Weight k acts as k copies of the sample: the same optimum, to the solvers'
// tolerance.
TEST(RegressionTraining, WeightKIsKCopies) {
  regression_samples weighted = random_regression(150, 10, 4, 9);
  std::vector<int> copies(150);
  for (int i = 0; i < 150; ++i) copies[i] = 1 + i % 3;
  weighted.data.weights.assign(copies.begin(), copies.end());
  weighted.link();
  owned_samples rows = repeated(weighted.data.set, copies);
  std::vector<double> targets;
  for (int i = 0; i < 150; ++i) targets.insert(targets.end(), copies[i], weighted.targets[i]);
  const regression_samples copied(rows, targets);
  for (int type : regression_solver_types()) {
    SCOPED_TRACE(type);
    const std::vector<double> a = train(weighted.set, params_of(type, 2, 1e-8, 0.2)).w;
    const std::vector<double> b = train(copied.set, params_of(type, 2, 1e-8, 0.2)).w;
    for (std::size_t j = 0; j < a.size(); ++j)
      EXPECT_NEAR(a[j], b[j], 1e-6 * (1 + std::fabs(b[j])));
  }
}

// The parallel mode's contract: the same weights and text for every thread
// count (-s 9 by row blocks; the set has the full 64 of them).
TEST(RegressionTraining, EveryThreadCountGivesTheSameBits) {
  const regression_samples data = random_regression(2000, 20, 8, 13, 1.0);
  ASSERT_EQ(row_block_count(data.set), 64);
  for (int type : regression_solver_types()) {
    SCOPED_TRACE(type);
    const trained one = train(data.set, params_of(type, 1, 1e-4), 1);
    EXPECT_FALSE(one.text.empty() && type == L2R_L2LOSS_SVR);
    for (int nr_thread : {2, 3, 8}) {
      const trained more = train(data.set, params_of(type, 1, 1e-4), nr_thread);
      EXPECT_EQ(more.w, one.w) << nr_thread;
      EXPECT_EQ(more.text, one.text) << nr_thread;
    }
  }
}

// Every weight 0 leaves no sample to fit (an empty set: training_test.cpp):
// the optimum w = 0, no solver run, nothing printed, in both modes.
TEST(RegressionTraining, EveryWeightZeroGivesZeroWeightsWithoutASolve) {
  regression_samples weightless = random_regression(20, 4, 2, 3);
  weightless.data.weights.assign(20, 0.0);
  weightless.link();
  for (int type : regression_solver_types())
    for (int nr_thread : {0, 2}) {
      SCOPED_TRACE(std::to_string(type) + " -n " + std::to_string(nr_thread));
      const trained run = train(weightless.set, params_of(type), nr_thread);
      EXPECT_EQ(run.model->nr_class, 0);
      EXPECT_EQ(run.model->label, nullptr);
      EXPECT_EQ(run.w, std::vector<double>(4, 0.0));
      EXPECT_EQ(run.text, "");
      ASSERT_EQ(run.summaries.size(), 1u);
      EXPECT_EQ(run.summaries[0].iterations, 0);
    }
}

// The refusal counts what the route holds: the one weight column, -s 9's six
// work vectors and, by row blocks, one partial vector a block; no
// one-versus-rest column.
TEST(RegressionTraining, MemoryRefusalCountsTheRoutesVectors) {
  const regression_samples data = random_regression(2000, 999, 8, 17, 1.0);
  const int n = data.set.feature_count, blocks = row_block_count(data.set);
  ASSERT_GT(blocks, 1);
  for (int nr_thread : {0, 2}) {
    SCOPED_TRACE(nr_thread);
    const double vectors = 1 + 6 + (nr_thread > 0 ? blocks : 0);
    const std::uint64_t needed = static_cast<std::uint64_t>(vectors * n * sizeof(double));
    {
      scoped_physical_memory machine(needed - 1);
      try {
        train(data.set, params_of(L2R_L2LOSS_SVR), nr_thread);
        ADD_FAILURE() << "not refused";
      } catch (const allocation_refused& refusal) {
        EXPECT_EQ(std::string(refusal.what())
                      .rfind("the weight and work vectors of 1000 features need ", 0),
                  0u)
            << refusal.what();
      }
    }
    scoped_physical_memory machine(needed);
    EXPECT_NO_THROW(train(data.set, params_of(L2R_L2LOSS_SVR, 1, 0.1), nr_thread));
  }
}

// -s 9's tolerance follows the targets' spread, not their mean. Targets of
// weighted mean exactly 0 (pairs y, -y of one weight) keep eps's bits, so
// such a set trains as before the rule; the same targets shifted by 6 get
// eps scaled down, by the same factor for every eps; targets all within p of
// their mean get the floor, eps / 1000, and the dual types eps itself.
TEST(RegressionTolerance, CentredTargetsKeepEpsShiftedOnesAScaledEps) {
  regression_samples data = random_regression(200, 10, 4, 23, 1.0);
  data.data.weights.assign(200, 1.0);
  for (int i = 0; i < 200; i += 2) {
    data.targets[i + 1] = -data.targets[i];
    data.data.weights[i] = data.data.weights[i + 1] = 1 + i % 5;
  }
  data.link();
  for (double p : {0.0, 0.1})
    for (double eps : {0.01, 1e-4})
      EXPECT_EQ(regression_tolerance(&data.set, L2R_L2LOSS_SVR, eps, p), eps) << p << " " << eps;

  regression_samples shifted = data;
  for (double& t : shifted.targets) t += 6;
  shifted.link();
  const double factor = regression_tolerance(&shifted.set, L2R_L2LOSS_SVR, 1, 0.1);
  EXPECT_LT(factor, 0.5);
  EXPECT_GE(factor, 1e-3);
  EXPECT_DOUBLE_EQ(regression_tolerance(&shifted.set, L2R_L2LOSS_SVR, 1e-4, 0.1), 1e-4 * factor);

  regression_samples constant = data;
  for (std::size_t i = 0; i < constant.targets.size(); ++i) constant.targets[i] = 6 + (i % 2) * 0.1;
  constant.link();
  EXPECT_EQ(regression_tolerance(&constant.set, L2R_L2LOSS_SVR, 0.01, 0.1), 0.01 * 1e-3);
  EXPECT_LT(regression_tolerance(&constant.set, L2R_L2LOSS_SVR, 0.01, 0.0), 0.01);
  for (int type : {L2R_L2LOSS_SVR_DUAL, L2R_L1LOSS_SVR_DUAL})
    EXPECT_EQ(regression_tolerance(&shifted.set, type, 0.01, 0.1), 0.01) << type;
}

// The floor ends on the tolerance, not on the iteration limit: constant
// targets and targets a hair apart around a far mean (unfloored their
// tolerance would be 1e-10 of the plain one's, or 0), each within 1e-6 of the
// optimum of a much tighter solve. At eps itself, constant targets in the
// zone stopped 1.3e-6 off.
TEST(RegressionTolerance, ConstantAndNearlyConstantTargetsStopOnTheTolerance) {
  regression_samples data = random_regression(300, 12, 5, 29, 1.0);
  for (double spread : {0.0, 1e-9}) {
    SCOPED_TRACE(spread);
    for (std::size_t i = 0; i < data.targets.size(); ++i)
      data.targets[i] = 6 + spread * static_cast<double>(i % 3);
    data.link();
    for (double p : {0.0, 0.1}) {
      SCOPED_TRACE(p);
      const trained run = train(data.set, params_of(L2R_L2LOSS_SVR, 1, 1e-4, p));
      EXPECT_EQ(run.summaries[0].reason, stop_reason::tolerance_met);
      const trained tight = train(data.set, params_of(L2R_L2LOSS_SVR, 1, 1e-12, p));
      const double optimum = svr_primal_value(data.set, 1, p, tight.w.data());
      EXPECT_LE(svr_primal_value(data.set, 1, p, run.w.data()) - optimum, 1e-6 * optimum);
    }
  }
}

// -C with its warm starts on targets far from 0 (mean about 6, a bias
// column), at the default -e: each cost's cross-validation error within 1% of
// that of a cold search of that cost alone on the same folds. Measured
// against |grad f(0)| alone the warm starts met the tolerance at once and the
// table was flat, one error from C = 1 to 8 where the cold errors rise by 7%.
TEST(RegressionCostSearch, WarmStartsOnFarTargetsFollowTheColdErrors) {
  regression_samples data = random_regression(300, 100, 8, 31, 1.0, 0.3);
  for (double& t : data.targets) t += 6;
  data.link();
  const solve_context quiet = context_with_sink(quiet_sink());
  const solver_params params = params_of(L2R_L2LOSS_SVR, 1, 0.01, 0.1);
  auto search = [&](double low, double high) {
    std::srand(1);  // the same folds for every search
    cost_search_settings settings{5, low, high};
    settings.context = &quiet;
    return search_cost(&data.set, &params, settings);
  };
  const cost_search_result warm = search(0.25, 8);
  ASSERT_EQ(warm.mean_squared_errors.size(), 6u);
  const auto range =
      std::minmax_element(warm.mean_squared_errors.begin(), warm.mean_squared_errors.end());
  EXPECT_GT(*range.second, 1.05 * *range.first);
  for (std::size_t c = 0; c < warm.costs.size(); ++c) {
    const cost_search_result cold = search(warm.costs[c], warm.costs[c]);
    ASSERT_EQ(cold.mean_squared_errors.size(), 1u);
    EXPECT_NEAR(warm.mean_squared_errors[c], cold.mean_squared_errors[0],
                1e-2 * cold.mean_squared_errors[0])
        << "C = " << warm.costs[c];
  }
}

}  // namespace

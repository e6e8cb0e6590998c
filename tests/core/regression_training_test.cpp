// The training driver's regression route: one problem on the targets, the
// samples of weight 0 left out, the same bits for every thread count, the
// empty set, and the memory refusal counting what the route allocates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_check.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/progress.h"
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
TEST(RegressionTraining, ModelHasNoClassesAndOneColumnOfTheTargetsFit) {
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

}  // namespace

// The L1 solvers on fixed blocks: the same weights, bit for bit, inline and
// on every number of threads, and through the training driver's -n.
#include "solvers/l1_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/owned.h"
#include "core/task_random.h"
#include "core/training.h"
#include "solvers/column_view.h"
#include "solvers/l1_logistic.h"
#include "solvers/l1_svm.h"
#include "solvers/task_pool.h"
#include "support/contexts.h"
#include "support/sample_data.h"

namespace {

// Runs the blocks inline from the last to the first: a sum that added the
// blocks in the order they ran would round apart.
class reversed_executor final : public row_block_executor {
 public:
  void run(int count, void (*body)(void*, int), void* context) override {
    for (int b = count - 1; b >= 0; --b) body(context, b);
  }
  bool concurrent() const override { return false; }
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void ignore(void*, text_channel, const char*, std::size_t) {}

// The same shuffles for every run, and no text.
struct seeded {
  task_random_source source{solve_context(), 4};
  solve_context context = quiet(source.context());
  static solve_context quiet(solve_context c) {
    c.sink = {ignore, nullptr};
    return c;
  }
};
void append_text(void* context, text_channel, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// Several blocks, unequal weights and a bias column, so the sums have
// something to round.
owned_samples blocked_set() {
  owned_samples data = owned_samples::random(5 * 4096 + 37, 120, 10, 31);
  data.weights.resize(data.labels.size());
  for (std::size_t i = 0; i < data.weights.size(); ++i) data.weights[i] = 0.25 + (i * 7 % 11) / 4.0;
  data.link();
  return data;
}

TEST(L1Blocks, EachSolverGivesTheSameBitsInlineAndOnEveryThreadCount) {
  const owned_samples data = blocked_set();
  ASSERT_EQ(l1_block_count(data.set.count), 5);
  const column_view view = make_column_view(data.set);
  using solver = solve_summary (*)(const solve_context&, const sample_set&, const column_view&,
                                   double, double, double, double*, row_block_executor*);
  const solver logistic = [](const solve_context& c, const sample_set& s, const column_view& v,
                             double cp, double cn, double eps, double* w, row_block_executor* b) {
    return solve_l1_logistic(c, s, v, cp, cn, eps, w, b);
  };
  const struct {
    const char* name;
    solver solve;
  } solvers[] = {{"L1 logistic", logistic}, {"L1 squared hinge", solve_l1_svm}};
  for (const auto& s : solvers) {
    SCOPED_TRACE(s.name);
    // A warm start at the cold solve's result of another cost, as a path has.
    std::vector<double> start(static_cast<std::size_t>(data.set.feature_count), 0.0);
    {
      const seeded cold;
      s.solve(cold.context, data.set, view, 0.02, 0.01, 0.01, start.data(), nullptr);
    }
    auto run = [&](row_block_executor* executor) {
      std::vector<double> w = start;
      const seeded draws;
      const solve_context& context = draws.context;
      const solve_summary summary =
          s.solve(context, data.set, view, 0.05, 0.03, 1e-3, w.data(), executor);
      EXPECT_EQ(summary.reason, stop_reason::tolerance_met);
      return w;
    };
    const std::vector<double> inline_run = run(nullptr);
    reversed_executor reversed;
    EXPECT_TRUE(same_bits(inline_run, run(&reversed)));
    for (int threads : {1, 2, 3, 8, 15}) {
      task_pool_executor pool(solve_context(), threads);
      EXPECT_TRUE(same_bits(inline_run, run(&pool))) << threads << " threads";
    }
  }
}

// The driver hands the L1 types its blocks under -n: the model and the text
// are the same for every thread count, for the one-versus-rest problems too.
// (The serial mode draws its shuffles from the process's generator, so it
// meets the parallel mode's bits only under the same draws, as above.)
TEST(L1Blocks, TrainingGivesTheSameModelForEveryThreadCount) {
  owned_samples data = blocked_set();
  for (std::size_t i = 0; i < data.labels.size(); ++i)
    if (i % 3 == 0) data.labels[i] = 5;  // a third class
  data.link();
  for (int type : {L1_LR, L1_L2LOSS_SVM}) {
    const solver_params params{type, 0.001, 0.05, 0, nullptr, nullptr};
    auto train = [&](int nr_thread, std::string* text) {
      const solve_context collecting = context_with_sink({append_text, text});
      classifier_ptr model(train_classifier(
          under(collecting, {&data.set, &params, execution_of_threads(nr_thread)})));
      const std::size_t size = static_cast<std::size_t>(data.set.feature_count) *
                               weight_columns(model->nr_class, params.solver_type);
      return std::vector<double>(model->w, model->w + size);
    };
    std::string one_text;
    const std::vector<double> one = train(1, &one_text);
    for (int threads : {2, 3, 8, 15}) {
      std::string text;
      EXPECT_TRUE(same_bits(one, train(threads, &text))) << "type " << type << ", -n " << threads;
      EXPECT_EQ(one_text, text) << "type " << type << ", -n " << threads;
    }
  }
}

}  // namespace

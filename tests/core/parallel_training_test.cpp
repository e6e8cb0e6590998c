// The parallel mode of the training driver: the same model and text for every
// thread count, a model as good as the serial one, and failures that reach
// the caller whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/interrupt.h"
#include "solvers/primal_objectives.h"
#include "solvers/progress.h"
#include "solvers/row_blocks.h"
#include "solvers/trust_region_newton.h"
#include "support/contexts.h"
#include "support/sample_data.h"

namespace {

// Four classes from the largest of four random linear scores, so every class
// is learnable and the one-versus-rest problems differ.
owned_samples four_classes(int l, int n, std::uint32_t seed) {
  owned_samples data = owned_samples::random(l, n, 8, seed);
  std::mt19937 generator(seed + 1);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> directions(4, std::vector<double>(n));
  for (auto& direction : directions)
    for (double& v : direction) v = normal(generator);
  for (int i = 0; i < l; ++i) {
    int best = 0;
    for (int k = 1; k < 4; ++k)
      if (row_dot(data.set, i, directions[k].data()) >
          row_dot(data.set, i, directions[best].data()))
        best = k;
    data.labels[i] = 3 * best - 2;  // -2, 1, 4, 7: not the class numbers
  }
  return data;
}

struct trained {
  std::vector<double> weights;
  std::string text;  // progress and warnings, as printed
};

void collect(void* context, text_channel channel, const char* text, std::size_t length) {
  auto* out = static_cast<std::string*>(context);
  *out += channel == text_channel::progress ? "" : "[warning]";
  out->append(text, length);
}

trained train_with(const sample_set& set, const solver_params& params, int nr_thread) {
  trained result;
  const solve_context collecting = context_with_sink({collect, &result.text});
  classifier_ptr model(
      train_classifier(under(collecting, {&set, &params, execution_of_threads(nr_thread)})));
  const std::size_t size = static_cast<std::size_t>(set.feature_count) *
                           weight_columns(model->nr_class, params.solver_type);
  result.weights.assign(model->w, model->w + size);
  return result;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

double max_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0;
  for (std::size_t j = 0; j < a.size(); ++j) largest = std::max(largest, std::fabs(a[j] - b[j]));
  return largest;
}

const int solver_types[] = {L2_LR,    L2LOSS_SVM_DUAL, L2LOSS_SVM, L1LOSS_SVM_DUAL,
                            MCSVM_CS, L2_LS,           L2_EXP};

// The contract of the parallel mode: -n 1, 4, 64 give the same weights bit for
// bit and the same text, for every solver, on multi-class and two-class data.
TEST(parallel_training, same_weights_and_text_for_every_thread_count) {
  owned_samples multi = four_classes(300, 40, 7);
  owned_samples two = owned_samples::random(300, 40, 8, 11);
  for (const owned_samples* data : {&multi, &two}) {
    for (int type : solver_types) {
      const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
      const trained one = train_with(data->set, params, 1);
      ASSERT_FALSE(one.text.empty()) << "type " << type << " printed nothing";
      for (int threads : {2, 4, 7, 64}) {
        const trained many = train_with(data->set, params, threads);
        EXPECT_TRUE(same_bits(one.weights, many.weights)) << "type " << type << ", -n " << threads;
        EXPECT_EQ(one.text, many.text) << "type " << type << ", -n " << threads;
      }
    }
  }
}

// The folds and, inside each, the classes are tasks: every thread count
// gives every sample the same label and the same out-of-fold scores bit for
// bit, whether a fold's classes run inline (-n 4) or on threads of their own
// (-n 64: 12 threads a fold).
TEST(parallel_training, same_cross_validation_labels_and_scores_for_every_thread_count) {
  owned_samples data = four_classes(300, 40, 9);
  for (int type : solver_types) {
    const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
    const std::size_t columns = static_cast<std::size_t>(whole_set_layout(&data.set, type).columns);
    auto run_with = [&](int threads, std::vector<double>* scores) {
      std::vector<int> predicted(static_cast<std::size_t>(data.set.count));
      scores->assign(predicted.size() * columns, 0.0);
      const solve_context silent = context_with_sink(quiet_sink());
      cross_validate_with_scores(under(silent, {&data.set, &params, execution_of_threads(threads)}),
                                 5, predicted.data(), scores->data());
      return predicted;
    };
    std::vector<double> one_scores, many_scores;
    const std::vector<int> one = run_with(1, &one_scores);
    for (int threads : {2, 4, 7, 64}) {
      EXPECT_EQ(run_with(threads, &many_scores), one) << "type " << type << ", -n " << threads;
      EXPECT_TRUE(same_bits(many_scores, one_scores)) << "type " << type << ", -n " << threads;
    }
  }
}

// Ctrl-C in the host during a parallel training: the caller's poll sees it,
// the tasks stop, and the caller gets interrupted_error as in the serial mode.
bool user_pressed_stop() { return true; }

TEST(parallel_training, host_interrupt_ends_every_route_with_interrupted_error) {
  owned_samples multi = four_classes(300, 40, 7);
  owned_samples two = owned_samples::random(300, 40, 8, 11);
  solve_context host = polled_context<user_pressed_stop>();
  host.sink = quiet_sink();
  for (const owned_samples* data : {&multi, &two}) {
    for (int type : solver_types) {
      const solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
      EXPECT_THROW(classifier_ptr(train_classifier(
                       under(host, {&data->set, &params, execution_of_threads(4)}))),
                   interrupted_error)
          << "type " << type;
      std::vector<int> predicted(static_cast<std::size_t>(data->set.count));
      EXPECT_THROW(cross_validate(under(host, {&data->set, &params, execution_of_threads(4)}), 5,
                                  predicted.data()),
                   interrupted_error)
          << "type " << type;
    }
  }
}

// Runs the blocks in order on the calling thread, as a pool does inline.
class in_order_blocks : public row_block_executor {
 public:
  void run(int count, void (*body)(void*, int), void* context) override {
    for (int b = 0; b < count; ++b) body(context, b);
  }
  bool concurrent() const override { return false; }
};

// A two-class trust-region problem in the parallel mode is the objective by
// row blocks: its weights are those of an independent replay through
// row_blocks, bit for bit, and not the serial loops' (a merge once dropped the
// blocks from the driver, and -n then trained serially on one thread).
TEST(parallel_training, two_class_primal_problems_run_by_row_blocks) {
  owned_samples mixed = owned_samples::random(600, 30, 8, 21);
  // Positives first, so that the driver's grouped order is the set's own.
  std::vector<std::vector<double>> dense;
  std::vector<int> labels;
  for (int side : {+1, -1})
    for (int i = 0; i < mixed.set.count; ++i)
      if (mixed.labels[i] == side) {
        dense.push_back(dense_row(mixed.set, i));
        labels.push_back(side);
      }
  owned_samples data = owned_samples::from_dense(dense, labels);
  ASSERT_GT(row_block_count(data.set), 2);
  for (int type : {L2_LR, L2LOSS_SVM, L2_LS, L2_EXP}) {
    const solver_params params{type, 0.001, 0.5, 0, nullptr, nullptr};
    const trained parallel = train_with(data.set, params, 4);
    const trained serial = train_with(data.set, params, 0);

    in_order_blocks blocks;
    std::unique_ptr<function> objective;
    if (type == L2_LR) objective.reset(new l2_lr_fun(&data.set, 0.5, 0.5, &blocks));
    if (type == L2LOSS_SVM) objective.reset(new l2loss_svm_fun(&data.set, 0.5, 0.5, &blocks));
    if (type == L2_LS) objective.reset(new l2_ls_fun(&data.set, 0.5, 0.5, &blocks));
    if (type == L2_EXP) objective.reset(new l2_exp_fun(&data.set, 0.5, 0.5, &blocks));
    std::vector<double> replay(static_cast<std::size_t>(data.set.feature_count));
    {
      std::string ignored;
      trust_region_newton solver(objective.get(), two_class_tolerance(&data.set, type, 0.001), 1000,
                                 context_with_sink({collect, &ignored}));
      solver.minimize(replay.data());
    }
    EXPECT_TRUE(same_bits(parallel.weights, replay)) << "type " << type;
    EXPECT_FALSE(same_bits(parallel.weights, serial.weights)) << "type " << type;
  }
}

// Another random path or another rounding, but the same problem: at a tight
// tolerance the parallel and the serial weights meet at the unique optimum.
TEST(parallel_training, agrees_with_the_serial_mode_at_the_optimum) {
  owned_samples data = four_classes(200, 20, 3);
  for (int type : solver_types) {
    const solver_params params{type, 1e-9, 1, 0, nullptr, nullptr};
    const trained serial = train_with(data.set, params, 0);
    const trained parallel = train_with(data.set, params, 4);
    ASSERT_EQ(serial.weights.size(), parallel.weights.size());
    EXPECT_LT(max_difference(serial.weights, parallel.weights), 1e-5) << "type " << type;
  }
}

// The cost factors reach every class's task: a factor on one class changes
// that column only, as in the serial mode.
TEST(parallel_training, class_costs_reach_each_task_as_in_the_serial_mode) {
  owned_samples data = four_classes(200, 20, 5);
  int label = 4;
  double factor = 8;
  const solver_params params{L2LOSS_SVM, 1e-9, 1, 1, &label, &factor};
  const trained serial = train_with(data.set, params, 0);
  const trained parallel = train_with(data.set, params, 3);
  EXPECT_LT(max_difference(serial.weights, parallel.weights), 1e-6);
}

}  // namespace

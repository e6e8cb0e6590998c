// The search over C: its grid, its table against cold cross-validation at
// every cost, the warm starts against cold solves, its stopping rule and text.
#include "core/cost_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "solvers/progress.h"
#include "support/capture_output.h"
#include "support/contexts.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

// Tight enough that warm and cold solves land on the same optimum to a few
// digits, so that only near-ties of the scores can tell them apart.
double tight_eps(int type) {
  return type == L2LOSS_SVM_DUAL || type == L1LOSS_SVM_DUAL ? 1e-5 : 1e-6;
}

solver_params params_for(int type, double eps) {
  return solver_params{type, eps, 1, 0, nullptr, nullptr};
}

owned_samples three_classes(int count, std::uint32_t seed) {
  owned_samples data = owned_samples::random(count, 8, 4, seed, 0.15);
  for (int i = 0; i < count; i += 3) data.labels[i] = 7;
  return data;
}

// Progress and results discarded, warnings to standard error (-q).
const solve_context quiet = context_with_sink(quiet_sink());

double cold_accuracy(const sample_set& set, solver_params params, double C, int folds) {
  params.C = C;
  std::vector<int> predicted(set.count);
  std::srand(1);
  cross_validate(under(quiet, {&set, &params}), folds, predicted.data());
  int correct = 0;
  for (int s = 0; s < set.count; ++s) correct += predicted[s] == set.labels[s];
  return 100.0 * correct / set.count;
}

cost_search_result quiet_search(const sample_set& set, const solver_params& params,
                                cost_search_settings settings) {
  settings.context = &quiet;
  captured_stream warnings(captured_stream::standard_error);
  std::srand(1);
  return search_cost(&set, &params, settings);
}

TEST(CostSearch, TableMatchesColdCrossValidationAtEveryCost) {
  const owned_samples two = owned_samples::random(90, 8, 4, 41, 0.15);
  const owned_samples three = three_classes(90, 43);
  for (const owned_samples* data : {&two, &three})
    for (int type : all_solver_types()) {
      const solver_params params = params_for(type, tight_eps(type));
      const cost_search_result result = quiet_search(data->set, params, {5, 0.125, 8, execution{}});
      ASSERT_EQ(result.costs, (std::vector<double>{0.125, 0.25, 0.5, 1, 2, 4, 8}));
      for (std::size_t i = 0; i < result.costs.size(); ++i) {
        const double cold = cold_accuracy(data->set, params, result.costs[i], 5);
        // One sample either way: a score within the tolerance of 0.
        EXPECT_NEAR(result.accuracies[i], cold, 100.0 / data->set.count + 1e-9)
            << "type " << type << ", C " << result.costs[i] << ", " << data->set.count
            << " samples";
      }
    }
}

// The first cost is a cold solve on the same split: with the primal types,
// which draw nothing, it is -v at that cost bit for bit.
TEST(CostSearch, FirstCostIsPlainCrossValidationOnTheSameFolds) {
  const owned_samples data = three_classes(60, 5);
  for (int type : all_solver_types()) {
    if (!is_primal_type(type)) continue;
    const solver_params params = params_for(type, 0.01);
    const cost_search_result result = quiet_search(data.set, params, {4, 0.5, 0.5, execution{}});
    ASSERT_EQ(result.costs.size(), 1u);
    EXPECT_EQ(result.accuracies[0], cold_accuracy(data.set, params, 0.5, 4)) << "type " << type;
  }
}

// Each warm solve against a cold one at the same cost, in both modes: the
// weights agree to the solvers' tolerance (the primal objective is 1-strongly
// convex, so a gradient of norm g leaves w within g of the optimum).
TEST(WarmStarts, AgreeWithAColdSolveAtEveryCost) {
  const owned_samples two = owned_samples::random(70, 6, 3, 17, 0.1);
  const owned_samples three = three_classes(70, 19);
  for (const owned_samples* data : {&two, &three})
    for (int type : all_solver_types())
      for (int nr_thread : {0, 3}) {
        solver_params params = params_for(type, tight_eps(type));
        warm_starts starts;
        for (double C = 0.25; C <= 16; C *= 2) {
          params.C = C;
          classifier_ptr warm(train_classifier(
              under(quiet, {&data->set, &params, execution_of_threads(nr_thread), &starts})));
          classifier_ptr cold(train_classifier(
              under(quiet, {&data->set, &params, execution_of_threads(nr_thread)})));
          ASSERT_EQ(warm->nr_class, cold->nr_class);
          EXPECT_TRUE(std::equal(warm->label, warm->label + warm->nr_class, cold->label));
          const int size = data->set.feature_count * weight_columns(cold->nr_class, type);
          double largest = 0, difference = 0;
          for (int j = 0; j < size; ++j) {
            largest = std::max(largest, std::fabs(cold->w[j]));
            difference = std::max(difference, std::fabs(warm->w[j] - cold->w[j]));
          }
          EXPECT_LE(difference, 2e-3 * largest)
              << "type " << type << ", C " << C << ", nr_thread " << nr_thread;
        }
      }
}

TEST(CostSearch, TheBestIsTheFirstCostWithTheHighestAccuracy) {
  const owned_samples data = owned_samples::random(80, 6, 3, 23, 0.3);
  for (int type : {0, 1, 2, 3, 4}) {
    const cost_search_result result =
        quiet_search(data.set, params_for(type, 0.01), {5, 0.001, 1000, execution{}});
    const auto best = std::max_element(result.accuracies.begin(), result.accuracies.end());
    EXPECT_EQ(result.best_accuracy, *best) << "type " << type;
    EXPECT_EQ(result.best_cost, result.costs[best - result.accuracies.begin()])
        << "type " << type;  // max_element gives the first of equals
  }
}

TEST(CostGrid, EndsAreDerivedOrGiven) {
  // Ten rows of squared norm 5 at most (with the bias entry): 1/50 -> 2^-6.
  std::vector<std::vector<double>> dense;
  for (int i = 0; i < 10; ++i) dense.push_back({i % 2 ? 2.0 : 1.0, 0.0});
  const owned_samples data = owned_samples::from_dense(dense, std::vector<int>(10, 1), 1);
  EXPECT_EQ(derived_lowest_cost(&data.set), 0.015625);
  const solver_params lr = params_for(L2_LR, 0.01);
  struct {
    double low, high;
    double first, last;
    std::size_t size;
  } cases[] = {
      {0, 0, 0.015625, 1024, 17},  // derived start, default end
      {0, 4, 0.015625, 4, 9},      {0.25, 64, 0.25, 64, 9},
      {0.3, 1, 0.3, 0.6, 2},        // the grid stops at or below high
      {4096, 0, 4096, 4096, 1},     // a start above the default end is the whole grid
      {0, 0.001, 0.001, 0.001, 1},  // an end below the derived start is the start
  };
  for (const auto& c : cases) {
    const std::vector<double> grid = cost_grid(&data.set, &lr, {5, c.low, c.high, execution{}});
    ASSERT_EQ(grid.size(), c.size) << c.low << ":" << c.high;
    EXPECT_EQ(grid.front(), c.first) << c.low << ":" << c.high;
    EXPECT_DOUBLE_EQ(grid.back(), c.last) << c.low << ":" << c.high;
    EXPECT_EQ(cost_grid_problem(&data.set, &lr, {5, c.low, c.high, execution{}}), "");
  }
  // 0.1 * 2^n never lands exactly on 51.2 in floating point; it still counts.
  EXPECT_EQ(cost_grid(&data.set, &lr, {5, 0.1, 51.2, execution{}}).size(), 10u);
  EXPECT_EQ(cost_grid_problem(&data.set, &lr, {5, 1e-300, 1e300, execution{}}),
            "the cost range 1e-300:1e+300 holds 1994 costs (factor 2); at most 100 are "
            "searched: give a narrower -C low:high");
}

// With the default upper end the search stops `patience` costs after its best,
// once the accuracy has moved off its first value; a given end is reached.
TEST(CostSearch, StopsEarlyOnlyWithTheDefaultUpperEnd) {
  const owned_samples data = owned_samples::random(120, 10, 4, 29, 0.2);
  for (int type : {0, 2}) {
    const solver_params params = params_for(type, 0.01);
    const cost_search_result open = quiet_search(data.set, params, {5, 0, 0, execution{}});
    const std::vector<double> grid = cost_grid(&data.set, &params, {5, 0, 0, execution{}});
    ASSERT_LT(open.costs.size(), grid.size()) << "type " << type << ": no early stop to test";
    // Counted from the later of the best and the cost before the first change.
    const std::size_t last = open.costs.size() - 1;
    const std::size_t best = static_cast<std::size_t>(
        std::find(open.costs.begin(), open.costs.end(), open.best_cost) - open.costs.begin());
    std::size_t changed = 1;
    while (changed <= last && open.accuracies[changed] == open.accuracies[0]) ++changed;
    ASSERT_LE(changed, last) << "type " << type;
    EXPECT_EQ(last - std::max(best, changed - 1), static_cast<std::size_t>(patience))
        << "type " << type;

    const cost_search_result given = quiet_search(data.set, params, {5, 0, 1024, execution{}});
    EXPECT_EQ(given.costs, grid) << "type " << type;
    EXPECT_EQ(std::vector<double>(given.accuracies.begin(),
                                  given.accuracies.begin() + open.accuracies.size()),
              open.accuracies);
  }
}

TEST(CostSearch, PrintsOneLinePerCostUnlessQuiet) {
  const owned_samples data = owned_samples::random(40, 5, 3, 31);
  const solver_params params = params_for(2, 0.01);
  std::string text;
  {
    captured_stream output;
    std::srand(1);
    const cost_search_result result = search_cost(&data.set, &params, {4, 0.5, 2, execution{}});
    text = output.finish();
    ASSERT_EQ(result.costs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      char line[100];
      std::snprintf(line, sizeof line, "C = %g: cross-validation accuracy = %g%%\n",
                    result.costs[i], result.accuracies[i]);
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
  }
  captured_stream output;
  std::srand(1);
  cost_search_settings settings{4, 0.5, 2, execution{}};
  settings.context = &quiet;
  search_cost(&data.set, &params, settings);
  EXPECT_EQ(output.finish(), "");
}

// The folds of each cost as tasks: every thread count, under any srand seed,
// gives the same fold classifiers bit for bit at every cost, the same table
// and the same text. The seed would show in the dual types' shuffles (and in
// the folds) if the parallel mode drew from rand().
TEST(CostSearch, ParallelModeGivesOneResultForEveryThreadCountAndSeed) {
  const owned_samples data = three_classes(90, 37);
  for (int type : all_solver_types()) {
    SCOPED_TRACE("type " + std::to_string(type));
    const solver_params params = params_for(type, 0.01);
    std::vector<std::vector<double>> first_weights;
    std::string first_text;
    cost_search_result first;
    bool have_first = false;
    for (int threads : {1, 2, 5})
      for (unsigned seed : {99u, 1u, 4242u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, srand " + std::to_string(seed));
        cost_search_settings settings{5, 0.25, 8, execution_of_threads(threads)};
        const int folds = 5, costs = 6;
        // Each fold task writes its own slot.
        std::vector<std::vector<double>> weights(folds * costs);
        settings.fold_model = [&](int cost, int fold, const classifier& model) {
          const int size = weight_rows(model.nr_feature, model.bias) *
                           weight_columns(model.nr_class, model.params.solver_type);
          weights[cost * folds + fold].assign(model.w, model.w + size);
        };
        captured_stream output;
        std::srand(seed);
        const cost_search_result result = search_cost(&data.set, &params, settings);
        const std::string text = output.finish();
        ASSERT_EQ(result.costs.size(), static_cast<std::size_t>(costs));
        if (!have_first) {
          first = result;
          first_text = text;
          first_weights = weights;
          have_first = true;
          continue;
        }
        EXPECT_EQ(weights, first_weights);  // doubles compared with ==: bit for bit
        EXPECT_EQ(result.accuracies, first.accuracies);
        EXPECT_EQ(result.nonzero_weights, first.nonzero_weights);
        EXPECT_EQ(text, first_text);
      }
  }
}

}  // namespace

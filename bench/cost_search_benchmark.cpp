// The warm-started search over C against the same grid run cold, each point an
// ordinary -v run (the folds reshuffled with the same seed, so the same split),
// and one cold -v at the search's best C. Grid 2^-6 .. 2^6 (13 costs), 5 folds,
// tolerance 0.01, in the serial mode and with -n 5 (both routes: the five folds of a cost at once),
// on a generated 10^6 x 10^5 problem with 20 values per row (power-law columns, unit rows, bias 1)
// and on data/names.svm. Each case runs once; the counters give the best C and its accuracy
// (percent), so the two routes' choices can be compared. Progress is kept off the terminal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/svmlight_reader.h"
#include "generated_problem.h"
#include "solvers/progress.h"
#include "solvers/solve_context.h"

namespace {

const double grid_low = 1.0 / 64, grid_high = 64;
const int folds = 5;

const sample_set& data_set(int which) {
  static generated_problem generated = generate_problem(1000000, 100000, 20, 11);
  static svmlight_data names = [] {
    svmlight_data data;
    std::string error, path = std::string(__FILE__);
    path = path.substr(0, path.rfind('/')) + "/../data/names.svm";
    if (!read_svmlight_file(path.c_str(), 1, &data, &error)) std::abort();
    return data;
  }();
  return which == 0 ? generated.set : names.samples;
}

solve_context quiet_context() {
  solve_context context;
  context.sink = quiet_sink();
  return context;
}

double cold_accuracy(const sample_set& set, int type, double C, int nr_thread) {
  solver_params params{type, 0.01, C, 0, nullptr, nullptr};
  std::vector<int> predicted(set.count);
  const solve_context quiet = quiet_context();
  std::srand(1);
  cross_validate({&set, &params, execution_of_threads(nr_thread), nullptr, 0, nullptr, &quiet},
                 folds, predicted.data());
  int correct = 0;
  for (int s = 0; s < set.count; ++s) correct += predicted[s] == set.labels[s];
  return 100.0 * correct / set.count;
}

cost_search_result warm_search(const sample_set& set, int type, int nr_thread,
                               const solve_context& context) {
  solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
  cost_search_settings settings{folds, grid_low, grid_high, execution_of_threads(nr_thread)};
  settings.context = &context;
  std::srand(1);
  return search_cost(&set, &params, settings);
}

// KELP_BENCH_TRACE set: each cost's accuracy and the seconds since the case
// began go to standard error as they come (a long case can then be read
// before it ends). The search's own cost lines are caught from its progress
// text; the solvers' progress is dropped.
bool tracing() { return std::getenv("KELP_BENCH_TRACE") != nullptr; }

struct trace_clock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void trace_search_line(void* context, text_channel channel, const char* text, std::size_t length) {
  if (channel != text_channel::result || length < 4 || std::strncmp(text, "C = ", 4) != 0) return;
  std::fprintf(stderr, "warm %.1f s: %.*s", static_cast<const trace_clock*>(context)->seconds(),
               static_cast<int>(length), text);
}

// The C each warm search chose, by data set, type and mode (serial, -n), for
// BM_ColdAtChosenCost.
double chosen_cost[2][7][2];

// Arguments: data set (0 generated, 1 names), solver type, thread count (0:
// the serial mode; 5: the five folds of a cost at once, for both routes).
void BM_WarmSearch(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const sample_set& set = data_set(which);
  cost_search_result result;
  trace_clock clock;
  solve_context trace = quiet_context();
  if (tracing()) trace.sink = progress_sink{trace_search_line, &clock};
  for (auto _ : state) result = warm_search(set, type, threads, trace);
  chosen_cost[which][type][threads > 0] = result.best_cost;
  state.counters["best_C"] = result.best_cost;
  state.counters["best_accuracy"] = result.best_accuracy;
}

void BM_ColdGrid(benchmark::State& state) {
  const sample_set& set = data_set(static_cast<int>(state.range(0)));
  double best_C = 0, best_accuracy = -1;
  trace_clock clock;
  for (auto _ : state) {
    for (double C = grid_low; C <= grid_high; C *= 2) {
      const double accuracy =
          cold_accuracy(set, static_cast<int>(state.range(1)), C, static_cast<int>(state.range(2)));
      if (tracing())
        std::fprintf(stderr, "cold %.1f s: C = %g: cross-validation accuracy = %g%%\n",
                     clock.seconds(), C, accuracy);
      if (accuracy > best_accuracy) best_C = C, best_accuracy = accuracy;
    }
  }
  state.counters["best_C"] = best_C;
  state.counters["best_accuracy"] = best_accuracy;
}

// One cold -v at the C the warm search chose (run after BM_WarmSearch, or
// the search runs first, untimed).
void BM_ColdAtChosenCost(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
  const sample_set& set = data_set(which);
  const int threads = static_cast<int>(state.range(2));
  double& chosen = chosen_cost[which][type][threads > 0];
  if (chosen == 0) chosen = warm_search(set, type, threads, quiet_context()).best_cost;
  double accuracy = 0;
  for (auto _ : state) accuracy = cold_accuracy(set, type, chosen, threads);
  state.counters["C"] = chosen;
  state.counters["accuracy"] = accuracy;
}

void cases(benchmark::internal::Benchmark* b) {
  for (int which : {1, 0})
    for (int type : {0, 2, 1})
      for (int threads : {0, 5}) b->Args({which, type, threads});
  b->ArgNames({"data", "type", "threads"})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_WarmSearch)->Apply(cases);
BENCHMARK(BM_ColdGrid)->Apply(cases);
BENCHMARK(BM_ColdAtChosenCost)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();

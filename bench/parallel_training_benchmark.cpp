// The parallel mode against its own one-thread run (-n 1), at the thread
// counts given by the argument, on generated text-like data (generated_problem.h):
//
//   BM_TwoClassLogistic      one two-class -s 0 on 10^6 x 10^5, 50 values a row
//                            (the peers' large set): the row blocks inside one
//                            trust-region problem. Counters: passes over the rows
//                            (from the progress text) and the bytes of rows they
//                            read per second.
//   BM_OneVersusRest/type    10 classes on 2 x 10^5 x 10^5 (-s 0 and -s 3): one task a class.
//   BM_CrossValidation       10-fold -s 1 on 2 x 10^5 x 10^5, two classes: one task a fold.
//
// One iteration each (the runs are long and repeat exactly); the progress text
// is collected, never printed. BM_TwoClassLogistic/0 is the serial mode (no -n).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "core/training.h"
#include "generated_problem.h"
#include "solvers/progress.h"
#include "solvers/solve_context.h"

namespace {

const generated_problem& large_two_class() {
  static const generated_problem problem = generate_problem(1000000, 100000, 50, 42);
  return problem;
}

const generated_problem& ten_classes() {
  static const generated_problem problem = generate_problem(200000, 100000, 50, 43, true, 10);
  return problem;
}

const generated_problem& medium_two_class() {
  static const generated_problem problem = generate_problem(200000, 100000, 50, 44);
  return problem;
}

void collect(void* context, text_channel, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// Passes over the rows in a trust-region run, from its progress lines: X w
// and X^T u at the start, per trial the CG steps' Hessian products plus the
// trial's evaluation, one gradient per accepted step. A Hessian product reads
// the rows twice (X v, then X^T) in the serial mode and once in the parallel
// mode (row_blocks::gram_times).
long data_passes(const std::string& text, int reads_per_product) {
  long passes = 2, last_iteration = 0;
  for (const char* line = text.c_str(); (line = std::strstr(line, "iter ")) != nullptr; ++line) {
    int iteration = 0, cg = 0;
    const char* cg_field = std::strstr(line, "CG ");
    if (std::sscanf(line, "iter %d", &iteration) != 1 || cg_field == nullptr ||
        std::sscanf(cg_field, "CG %d", &cg) != 1)
      continue;
    passes += static_cast<long>(reads_per_product) * cg + 1;
    if (iteration != last_iteration) ++passes, last_iteration = iteration;
  }
  return passes;
}

solver_params params_for(int type) { return solver_params{type, 0.01, 1, 0, nullptr, nullptr}; }

void BM_TwoClassLogistic(benchmark::State& state) {
  const generated_problem& problem = large_two_class();
  const solver_params params = params_for(L2_LR);
  std::string text;
  for (auto _ : state) {
    text.clear();
    solve_context collecting;
    collecting.sink = {collect, &text};
    classifier_ptr model(train_classifier({&problem.set, &params,
                                           execution_of_threads(static_cast<int>(state.range(0))),
                                           nullptr, 0, nullptr, &collecting}));
    benchmark::DoNotOptimize(model->w);
  }
  const double passes = static_cast<double>(data_passes(text, state.range(0) > 0 ? 1 : 2));
  // A pass reads every entry (16 bytes: index and value) and row pointer once.
  const double bytes = static_cast<double>(problem.entries.size()) * sizeof(feature_entry) +
                       static_cast<double>(problem.set.count) * sizeof(feature_entry*);
  state.counters["passes"] = passes;
  state.counters["bytes_per_second"] =
      benchmark::Counter(passes * bytes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OneVersusRest(benchmark::State& state) {
  const generated_problem& problem = ten_classes();
  const solver_params params = params_for(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::srand(1);
    solve_context quiet;
    quiet.sink = quiet_sink();
    classifier_ptr model(train_classifier({&problem.set, &params,
                                           execution_of_threads(static_cast<int>(state.range(1))),
                                           nullptr, 0, nullptr, &quiet}));
    benchmark::DoNotOptimize(model->w);
  }
}

void BM_CrossValidation(benchmark::State& state) {
  const generated_problem& problem = medium_two_class();
  const solver_params params = params_for(L2LOSS_SVM_DUAL);
  std::vector<int> predicted(problem.set.count);
  for (auto _ : state) {
    std::srand(1);
    solve_context quiet;
    quiet.sink = quiet_sink();
    cross_validate({&problem.set, &params, execution_of_threads(static_cast<int>(state.range(0))),
                    nullptr, 0, nullptr, &quiet},
                   10, predicted.data());
    benchmark::DoNotOptimize(predicted.data());
  }
}

void thread_counts(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 2, 4, 8, 15}) b->Arg(threads);
}

BENCHMARK(BM_TwoClassLogistic)
    ->Arg(0)  // the serial mode, for the row blocks' own cost at -n 1
    ->Apply(thread_counts)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_OneVersusRest)
    ->ArgsProduct({{L2_LR, L1LOSS_SVM_DUAL}, {1, 2, 4, 8, 15}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_CrossValidation)
    ->Apply(thread_counts)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// One full solve_svm_dual on a generated text-like problem (100000 rows,
// 50000 features, 50 non-zeros a row plus the bias), for each loss, at the
// training defaults C = 1 and eps = 0.01. Reports the passes and the time per
// pass and per non-zero of a pass (time / (passes x non-zeros): shrinking
// makes later passes visit fewer rows, so this is an average over the run).
// While timing, the solver's output goes to an unlinked temporary file rather
// than the terminal, so the pass count can be read back from "#iter = ".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated_problem.h"
#include "solvers/records.h"
#include "solvers/svm_dual.h"
#include "support/capture_output.h"

namespace {

void BM_SolveSvmDual(benchmark::State& state) {
  const int solver_type = static_cast<int>(state.range(0));
  const dual_loss loss =
      solver_type == L1LOSS_SVM_DUAL ? dual_loss::hinge : dual_loss::squared_hinge;
  static const generated_problem problem = generate_problem(100000, 50000, 50, 42);
  std::vector<double> w(problem.set.feature_count);

  int passes = 0;
  for (auto _ : state) {
    std::srand(1);
    captured_stream quiet;
    solve_svm_dual(&problem.set, w.data(), 0.01, 1.0, 1.0, loss);
    const std::string output = quiet.finish();
    const char* at = std::strstr(output.c_str(), "#iter = ");
    passes = at ? std::atoi(at + 8) : 0;
    benchmark::DoNotOptimize(w.data());
  }
  state.SetLabel(solver_type == L1LOSS_SVM_DUAL ? "hinge" : "squared hinge");
  const double nonzeros = static_cast<double>(problem.nonzeros);
  state.counters["passes"] = passes;
  state.counters["nonzeros"] = nonzeros;
  // Seconds per pass and per non-zero of a pass, averaged over the run.
  state.counters["time_per_pass"] = benchmark::Counter(
      passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["time_per_nonzero"] =
      benchmark::Counter(passes * nonzeros, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

BENCHMARK(BM_SolveSvmDual)
    ->Arg(L2LOSS_SVM_DUAL)
    ->Arg(L1LOSS_SVM_DUAL)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

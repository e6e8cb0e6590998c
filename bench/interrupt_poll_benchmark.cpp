// What the interrupt poll costs. The solvers call their context's
// throw_if_interrupted once a pass or iteration: BM_ThrowIfInterrupted times
// one call without a poll, with a poll reading a signal flag (what kelp-train
// and the Octave modules give) and through the relay the parallel mode's
// tasks use. BM_SolveSvmDualPolled times a whole dual solve (20000 rows, 5000
// features, 20 non-zeros a row) without and with a poll in its context; the two must agree
// within noise, the poll being a few nanoseconds against a pass of the data.
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated_problem.h"
#include "solvers/interrupt.h"
#include "solvers/solve_context.h"
#include "solvers/svm_dual.h"
#include "support/capture_output.h"

namespace {

volatile std::sig_atomic_t signal_flag = 0;
bool signal_poll() { return signal_flag != 0; }

void BM_ThrowIfInterrupted(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  std::atomic<bool> relay_flag{false};
  solve_context context;
  if (kind == 1) context.poll = plain_interrupt_poll<signal_poll>();
  if (kind == 2) context.poll = relayed_interrupt(&relay_flag);
  benchmark::DoNotOptimize(&context);  // a poll the solvers cannot see through
  for (auto _ : state) {
    context.throw_if_interrupted();
    benchmark::ClobberMemory();  // as a pass writes memory between polls
  }
  state.SetLabel(kind == 0 ? "no poll" : kind == 1 ? "signal flag poll" : "worker relay");
}

BENCHMARK(BM_ThrowIfInterrupted)->Arg(0)->Arg(1)->Arg(2);

void BM_SolveSvmDualPolled(benchmark::State& state) {
  const bool polled = state.range(0) != 0;
  static const generated_problem problem = generate_problem(20000, 5000, 20, 7);
  std::vector<double> w(problem.set.feature_count);
  solve_context context;
  if (polled) context.poll = plain_interrupt_poll<signal_poll>();
  int passes = 0;
  for (auto _ : state) {
    std::srand(1);
    captured_stream quiet;
    solve_svm_dual(&problem.set, w.data(), 0.0001, 1.0, 1.0, dual_loss::hinge, context);
    const std::string output = quiet.finish();
    const char* at = std::strstr(output.c_str(), "#iter = ");
    passes = at ? std::atoi(at + 8) : 0;
    benchmark::DoNotOptimize(w.data());
  }
  state.SetLabel(polled ? "poll installed" : "no poll");
  state.counters["passes"] = passes;
  state.counters["time_per_pass"] = benchmark::Counter(
      passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SolveSvmDualPolled)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

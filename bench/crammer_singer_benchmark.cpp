// One Crammer-Singer optimize on a generated 10-class sparse problem: time,
// passes and time per pass. The solver's progress goes to an unlinked
// temporary file while timing, so the terminal stays quiet and the pass count
// can be read back from the "#iter = " line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated_problem.h"
#include "solvers/crammer_singer.h"
#include "support/capture_output.h"

namespace {

const int nr_class = 10;

void BM_CrammerSingerOptimize(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const int features = static_cast<int>(state.range(1));
  generated_problem problem = generate_problem(rows, features, 50, 42, true, nr_class);
  for (int& label : problem.labels) label -= 1;  // labels 1..10 -> class numbers 0..9
  const std::vector<double> costs(nr_class, 1.0);
  std::vector<double> w(static_cast<std::size_t>(problem.set.feature_count) * nr_class);

  int passes = 0;
  for (auto _ : state) {
    std::srand(1);
    crammer_singer_solver solver(&problem.set, nr_class, costs.data(), 0.1, 100000);
    captured_stream quiet;
    solver.optimize(w.data());
    const std::string output = quiet.finish();
    const char* at = std::strstr(output.c_str(), "#iter = ");
    passes = at ? std::atoi(at + 8) : 0;
    benchmark::DoNotOptimize(w.data());
  }
  state.counters["passes"] = passes;
  state.counters["nonzeros"] = static_cast<double>(problem.nonzeros);
  // Seconds per pass, averaged over the whole run.
  state.counters["time_per_pass"] = benchmark::Counter(
      passes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CrammerSingerOptimize)
    ->Args({50000, 20000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

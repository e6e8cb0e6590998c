// How close the trust-region types' Hessian products come to the memory's
// limit, at the thread counts given by the argument:
//
//   BM_PlainRead/T        T threads each sum one contiguous slice of a buffer
//                         the size of the peers' large set's rows (10^6 x 10^5,
//                         50 values a row: its entries and row pointers): the
//                         bytes per second the machine reads at best.
//   BM_HessianProduct/T   one Hessian product of the logistic objective on that
//                         set by the row blocks of the parallel mode on T
//                         threads (T = 0: the serial mode's loops), at the
//                         gradient point w = 0. Counter: the bytes of rows it
//                         reads per second (once a product by row blocks,
//                         twice in the serial mode: X v, then X^T).
//
// The figures and the machine's load go to bench/trust_region_parallel.md.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "generated_problem.h"
#include "solvers/primal_objectives.h"
#include "solvers/row_block_executor.h"
#include "solvers/task_pool.h"

namespace {

const generated_problem& large_two_class() {
  static const generated_problem problem = generate_problem(1000000, 100000, 50, 42);
  return problem;
}

// The bytes one pass over the rows reads: every entry (index and value) and
// every row pointer once.
double row_bytes(const generated_problem& problem) {
  return static_cast<double>(problem.entries.size()) * sizeof(feature_entry) +
         static_cast<double>(problem.set.count) * sizeof(feature_entry*);
}

// Four running sums, so that the additions' latency does not hide the reads.
double slice_sum(const double* first, const double* end) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (; first + 4 <= end; first += 4) {
    s0 += first[0];
    s1 += first[1];
    s2 += first[2];
    s3 += first[3];
  }
  for (; first < end; ++first) s0 += *first;
  return (s0 + s1) + (s2 + s3);
}

void BM_PlainRead(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::size_t count = static_cast<std::size_t>(row_bytes(large_two_class())) / sizeof(double);
  // Written once before the timing, so that no page is first touched inside it.
  std::vector<double> buffer(count, 1.0);
  std::vector<double> sums(static_cast<std::size_t>(threads));
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        const std::size_t first = count * t / threads, end = count * (t + 1) / threads;
        sums[t] = slice_sum(buffer.data() + first, buffer.data() + end);
      });
    for (std::thread& worker : workers) worker.join();
    benchmark::DoNotOptimize(sums.data());
  }
  state.counters["bytes_per_second"] = benchmark::Counter(
      static_cast<double>(count * sizeof(double)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HessianProduct(benchmark::State& state) {
  const generated_problem& problem = large_two_class();
  const int threads = static_cast<int>(state.range(0));
  std::unique_ptr<task_pool_executor> blocks(
      threads > 0 ? new task_pool_executor(solve_context(), threads) : nullptr);
  l2_lr_fun objective(&problem.set, 1, 1, blocks.get());
  const std::size_t n = static_cast<std::size_t>(problem.set.feature_count);
  std::vector<double> w(n, 0.0), g(n), s(n), Hs(n);
  objective.evaluate(w.data());
  objective.gradient(w.data(), g.data());
  for (std::size_t j = 0; j < n; ++j) s[j] = -g[j];
  for (auto _ : state) {
    objective.hessian_times(s.data(), Hs.data());
    benchmark::DoNotOptimize(Hs.data());
  }
  state.counters["bytes_per_second"] = benchmark::Counter(
      (threads > 0 ? 1 : 2) * row_bytes(problem), benchmark::Counter::kIsIterationInvariantRate);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 2, 4, 8, 15}) b->Arg(threads);
}

BENCHMARK(BM_PlainRead)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HessianProduct)
    ->Arg(0)  // the serial mode
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

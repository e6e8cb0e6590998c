// One logistic-regression training run (trust-region Newton over l2_lr_fun,
// costs 1 and 1, the training driver's tolerance 0.01 min(pos, neg) / l and
// limit 1000) on a generated 100000 x 50000 sparse problem with 50 values per
// row: time, Hessian products, and time per Hessian product. Standard output
// goes to /dev/null while timing, so the progress lines cost no terminal time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "generated_problem.h"
#include "solvers/primal_objectives.h"
#include "solvers/trust_region_newton.h"
#include "support/capture_output.h"

namespace {

// Forwards to the objective and counts its operations.
class counting_function : public function {
 public:
  explicit counting_function(function& inner) : inner(inner) {}
  double evaluate(const double* w) override {
    ++evaluations;
    return inner.evaluate(w);
  }
  void gradient(const double* w, double* g) override { inner.gradient(w, g); }
  void hessian_times(const double* s, double* Hs) override {
    ++hessian_products;
    inner.hessian_times(s, Hs);
  }
  int dimension() override { return inner.dimension(); }

  function& inner;
  long evaluations = 0;
  long hessian_products = 0;
};

void BM_LogisticRegressionMinimize(benchmark::State& state) {
  const generated_problem problem = generate_problem(100000, 50000, 50, 7);
  const long positives = std::count(problem.labels.begin(), problem.labels.end(), 1);
  const long negatives = problem.set.count - positives;
  const double eps = 0.01 * std::min(positives, negatives) / problem.set.count;
  std::vector<double> w(problem.set.feature_count);

  long hessian_products = 0, evaluations = 0;
  for (auto _ : state) {
    l2_lr_fun objective(&problem.set, 1, 1);
    counting_function counted(objective);
    trust_region_newton solver(&counted, eps, 1000);
    {
      captured_stream quiet;
      solver.minimize(w.data());
    }
    hessian_products = counted.hessian_products;
    evaluations = counted.evaluations;
    benchmark::DoNotOptimize(w.data());
  }
  state.counters["hessian_products"] = static_cast<double>(hessian_products);
  state.counters["evaluations"] = static_cast<double>(evaluations);
  state.counters["nonzeros"] = static_cast<double>(problem.nonzeros);
  // Seconds per Hessian product, over the whole run (evaluations and
  // gradients included, so an upper bound on one product's cost).
  state.counters["time_per_hessian_product"] = benchmark::Counter(
      static_cast<double>(hessian_products),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LogisticRegressionMinimize)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// One Hessian product alone, at the point where the solver starts.
void BM_LogisticRegressionHessianProduct(benchmark::State& state) {
  const generated_problem problem = generate_problem(100000, 50000, 50, 7);
  const int n = problem.set.feature_count;
  l2_lr_fun objective(&problem.set, 1, 1);
  std::vector<double> w(n, 0.0), g(n), s(n, 1e-3), Hs(n);
  objective.evaluate(w.data());
  objective.gradient(w.data(), g.data());
  for (auto _ : state) {
    objective.hessian_times(s.data(), Hs.data());
    benchmark::DoNotOptimize(Hs.data());
  }
}

BENCHMARK(BM_LogisticRegressionHessianProduct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

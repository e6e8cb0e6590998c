// peers_path start TRAIN.bin
// peers_path [-n THREADS] TRAIN.bin FOLDS TYPE EPS LOW HIGH REPEATS
//
// "start" prints the first cost of the L1 logistic path, C0 = 1 / max_j
// |dL/dw_j at w = 0| = 2 / max_j |sum_i y_i x_ij| (the bias column of value 1
// among the j; every C_i 1), computed here from the file, not by kelp, and
// the number of weights (the columns and the bias).
//
// Otherwise: the cross-validated cost search kelp-train's -C runs
// (search_cost, the core's own), over LOW, 2 LOW, ..., HIGH on the folds of
// FOLDS (one positive number a line, as kelp-train -F reads them), with the
// bias 1 as MATLAB's default. Prints one line a cost,
//
//   contestant,type,tolerance,cost,seconds,cv_accuracy,nonzeros
//
// seconds the whole search (best of REPEATS; data loading and conversion
// outside the clock, the column views of the folds inside), nonzeros the
// non-zero weights (bias among them) of the model the search trains on the
// whole set at that cost, as cv.glmnet's nzero. The contestant is kelp-path,
// or kelp-path-nTHREADS with -n.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peers/peer_driver.h"
#include "core/cost_search.h"
#include "core/cross_validation.h"
#include "core/training.h"

namespace {

double start_cost(const peer_data& d) {
  const int positive = d.labels[0];
  std::vector<double> sums(d.columns + 1, 0.0);
  for (std::int64_t i = 0; i < d.rows; ++i) {
    const double y = d.labels[i] == positive ? 1 : -1;
    for (std::int64_t k = d.row_start[i]; k < d.row_start[i + 1]; ++k)
      sums[d.column[k] - 1] += y * d.value[k];
    sums[d.columns] += y;
  }
  double largest = 0;
  for (double s : sums) largest = std::max(largest, std::fabs(s));
  return 2 / largest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "start") {
    const peer_data d = read_peer_data(argv[2]);
    std::printf("%.17g %lld\n", start_cost(d), static_cast<long long>(d.columns + 1));
    return 0;
  }
  int nr_thread = 0;
  if (argc > 2 && std::string(argv[1]) == "-n") {
    nr_thread = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 8 || nr_thread < 0) {
    std::fprintf(stderr,
                 "usage: peers_path start TRAIN.bin\n"
                 "       peers_path [-n THREADS] TRAIN.bin FOLDS TYPE EPS LOW HIGH REPEATS\n");
    return 2;
  }
  const std::string contestant =
      nr_thread > 0 ? "kelp-path-n" + std::to_string(nr_thread) : "kelp-path";
  const peer_data train = read_peer_data(argv[1]);
  std::vector<int> numbers;
  {
    std::ifstream in(argv[2]);
    for (int f; in >> f;) numbers.push_back(f);
  }
  if (static_cast<std::int64_t>(numbers.size()) != train.rows) {
    std::fprintf(stderr, "peers_path: %s: not one fold a row\n", argv[2]);
    return 1;
  }
  const int type = std::atoi(argv[3]);
  const double eps = std::atof(argv[4]);
  const int repeats = std::atoi(argv[7]);

  const peer_rows train_rows(train);
  const sample_set& set = train_rows.set;

  const fold_split split = given_folds(numbers);
  int fold_count = 0;
  {
    std::vector<int> distinct = numbers;
    std::sort(distinct.begin(), distinct.end());
    fold_count = static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  }
  solver_params params{type, eps, 1, 0, nullptr, nullptr};
  cost_search_settings settings{fold_count, std::atof(argv[5]), std::atof(argv[6]),
                                execution_of_threads(nr_thread)};
  settings.folds = &split;
  const std::string problem = cost_grid_problem(&set, &params, settings);
  if (!problem.empty()) {
    std::fprintf(stderr, "peers_path: %s\n", problem.c_str());
    return 1;
  }
  quiet_stdout quiet;
  double best = INFINITY;
  cost_search_result result;
  for (int r = 0; r < repeats; ++r) {
    std::srand(1);
    const double start = seconds_now();
    result = search_cost(&set, &params, settings);
    const double elapsed = seconds_now() - start;
    best = std::min(best, elapsed);
    if (elapsed > long_run_seconds) break;
  }
  for (size_t c = 0; c < result.costs.size(); ++c)
    std::fprintf(quiet.results(), "%s,%d,%.3g,%.9g,%.6f,%.4f,%lld\n", contestant.c_str(), type, eps,
                 result.costs[c], best, result.accuracies[c], result.nonzero_weights[c]);
  return 0;
}

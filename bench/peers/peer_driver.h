// What the C++ drivers share: the clock, a quiet standard output while a
// solver runs, and the result line every contestant prints,
//
//   contestant,type,tolerance,seconds,objective,test_accuracy,nonzeros
//
// with seconds the best of the repeats (training only: loading and
// conversion are outside the clock), objective from primal_objective and
// nonzeros from nonzero_weights. A regression type's line is
//
//   contestant,type,tolerance,seconds,objective,test_mse,test_r2
//
// with the objective at the run's p and the test set's mean squared error and
// squared correlation coefficient (measure_regression).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/peers/peer_data.h"
#include "core/regression_measures.h"
#include "solvers/records.h"

// The rows of d as train's import builds them (its features, the bias entry
// of value 1, -1), and the sample set over them.
struct peer_rows {
  std::vector<feature_entry> entries;
  std::vector<feature_entry*> rows;
  std::vector<int> labels;
  std::vector<double> targets;
  sample_set set;

  // A set with targets is a regression set (no labels), as the front ends build it.
  explicit peer_rows(const peer_data& d) : labels(d.labels), targets(d.targets), set{} {
    entries.reserve(d.nonzeros + 2 * d.rows);
    std::vector<std::int64_t> starts;
    for (std::int64_t i = 0; i < d.rows; ++i) {
      starts.push_back(static_cast<std::int64_t>(entries.size()));
      for (std::int64_t k = d.row_start[i]; k < d.row_start[i + 1]; ++k)
        entries.push_back({d.column[k], d.value[k]});
      entries.push_back({static_cast<int>(d.columns) + 1, 1.0});
      entries.push_back({-1, 0.0});
    }
    for (std::int64_t s : starts) rows.push_back(&entries[s]);
    set = sample_set{static_cast<int>(d.rows), static_cast<int>(d.columns) + 1, labels.data(),
                     rows.data(), 1.0};
    if (!targets.empty()) {
      set.labels = nullptr;
      set.targets = targets.data();
      set.task = task_kind::regression;
    }
  }
  peer_rows(const peer_rows&) = delete;
  peer_rows& operator=(const peer_rows&) = delete;
};

// A run longer than this is not repeated: its timing noise is small beside it,
// and the sweep has to fit in a session.
constexpr double long_run_seconds = 30;

inline double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The solvers print progress dots; the results go to the original stdout.
class quiet_stdout {
 public:
  quiet_stdout() {
    std::fflush(stdout);
    results_ = fdopen(dup(STDOUT_FILENO), "w");
    int null_device = open("/dev/null", O_WRONLY);
    dup2(null_device, STDOUT_FILENO);
    close(null_device);
  }
  ~quiet_stdout() { std::fclose(results_); }
  std::FILE* results() { return results_; }
  quiet_stdout(const quiet_stdout&) = delete;
  quiet_stdout& operator=(const quiet_stdout&) = delete;

 private:
  std::FILE* results_;
};

inline void print_result(std::FILE* out, const char* contestant, int type, double tolerance,
                         double seconds, const peer_data& train, const peer_data& test,
                         const peer_model& model, double C) {
  std::fprintf(out, "%s,%d,%.3g,%.6f,%.12e,%.4f,%lld\n", contestant, type, tolerance, seconds,
               primal_objective(train, model, type, C), accuracy(test, model),
               static_cast<long long>(nonzero_weights(model)));
  std::fflush(out);
}

inline void print_regression_result(std::FILE* out, const char* contestant, int type,
                                    double tolerance, double seconds, const peer_data& train,
                                    const peer_data& test, const peer_model& model, double C,
                                    double p) {
  const std::vector<double> predicted = predicted_values(test, model);
  const regression_measures m =
      measure_regression(test.targets.data(), predicted.data(), test.rows);
  std::fprintf(out, "%s,%d,%.3g,%.6f,%.12e,%.6g,%.6g\n", contestant, type, tolerance, seconds,
               regression_objective(train, model, type, C, p), m.mean_squared_error,
               m.squared_correlation);
  std::fflush(out);
}

// What the C++ drivers share: the clock, a quiet standard output while a
// solver runs, and the result line every contestant prints,
//
//   contestant,type,tolerance,seconds,objective,test_accuracy,nonzeros
//
// with seconds the best of the repeats (training only: loading and
// conversion are outside the clock), objective from primal_objective and
// nonzeros from nonzero_weights.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "bench/peers/peer_data.h"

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

// peers_ours [-n THREADS] [-p P] TRAIN.bin TEST.bin TYPE C REPEATS EPS...
//
// Trains kelp through train_classifier (bias 1, as MATLAB's default) once per
// tolerance, REPEATS times, and prints the best time with the objective and
// test accuracy of the model (peer_driver.h). With -n, in the parallel mode on
// THREADS threads; the contestant is then named kelp-nTHREADS. The generator
// is seeded with 1 before every run, as MATLAB's train does, so the repeats
// solve identically. A regression type (9, 10, 11) reads the sets' targets
// files, trains with the insensitive zone P (-p, default 0.1) and prints the
// regression line of peer_driver.h.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peers/peer_driver.h"
#include "core/training.h"

int main(int argc, char** argv) {
  int nr_thread = 0;
  double p = 0.1;
  while (argc > 2 && (std::string(argv[1]) == "-n" || std::string(argv[1]) == "-p")) {
    if (argv[1][1] == 'n')
      nr_thread = std::atoi(argv[2]);
    else
      p = std::atof(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 7 || nr_thread < 0) {
    std::fprintf(stderr,
                 "usage: peers_ours [-n THREADS] [-p P] TRAIN.bin TEST.bin TYPE C REPEATS "
                 "EPS...\n");
    return 2;
  }
  const std::string contestant = nr_thread > 0 ? "kelp-n" + std::to_string(nr_thread) : "kelp";
  peer_data train = read_peer_data(argv[1]);
  peer_data test = read_peer_data(argv[2]);
  const int type = std::atoi(argv[3]);
  const bool regression = is_regression_benchmark_type(type);
  if (regression) {
    read_peer_targets(argv[1], &train);
    read_peer_targets(argv[2], &test);
  }
  const double C = std::atof(argv[4]);
  const int repeats = std::atoi(argv[5]);

  const peer_rows train_rows(train);
  const sample_set& set = train_rows.set;

  quiet_stdout quiet;
  for (int a = 6; a < argc; ++a) {
    solver_params params{type, std::atof(argv[a]), C, 0, nullptr, nullptr};
    params.p = p;
    double best = INFINITY;
    peer_model model;
    for (int r = 0; r < repeats; ++r) {
      std::srand(1);
      double start = seconds_now();
      classifier* trained = train_classifier({&set, &params, execution_of_threads(nr_thread)});
      const double elapsed = seconds_now() - start;
      best = std::min(best, elapsed);
      const bool last = r == repeats - 1 || elapsed > long_run_seconds;
      if (last) {
        const int columns = weight_columns(trained->nr_class, type);
        model.dim = set.feature_count;
        if (trained->label)  // a regression model has no labels
          model.class_labels.assign(trained->label, trained->label + trained->nr_class);
        model.w.resize(static_cast<size_t>(columns) * model.dim);
        for (int j = 0; j < model.dim; ++j)
          for (int k = 0; k < columns; ++k)
            model.w[static_cast<size_t>(k) * model.dim + j] =
                trained->w[static_cast<size_t>(j) * columns + k];
      }
      release_classifier(trained);
      if (last) break;
    }
    if (regression)
      print_regression_result(quiet.results(), contestant.c_str(), type, params.eps, best, train,
                              test, model, C, p);
    else
      print_result(quiet.results(), contestant.c_str(), type, params.eps, best, train, test, model,
                   C);
  }
  return 0;
}

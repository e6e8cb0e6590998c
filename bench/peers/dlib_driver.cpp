// peers_dlib [-p P] TRAIN.bin TEST.bin TYPE C REPEATS EPS...
//
// dlib as a peer, through its public trainers, on the problem kelp solves:
//
//   TYPE 3  svm_c_linear_dcd_trainer, hinge loss:
//             min ½‖w‖² + C Σ max(0, 1 − y_i w·x_i)
//   TYPE 1  the same trainer with solve_svm_l2_problem(true), squared hinge:
//   TYPE 2    min ½‖w‖² + C Σ max(0, 1 − y_i w·x_i)²   (what both 1 and 2 minimise)
//           Mapping: dlib's C is ours (not divided by N). Its own bias is
//           turned off (include_bias(false)) and our bias column, value 1, is
//           appended to every row, so the bias weight is regularised as ours.
//           Its stopping rule, largest minus smallest projected gradient of a
//           pass ≤ eps, is the rule of our dual solver: the same eps is used.
//   TYPE 4  svm_multiclass_linear_trainer (cutting planes), Crammer–Singer loss:
//             min ½ Σ‖w_k‖² + (C_dlib / N) Σ_i [max_k (w_k·x_i + [k ≠ y_i]) − w_(y_i)·x_i]
//           so C_dlib = C·N. It always adds a bias feature of value −1 whose
//           weight is regularised: the rows go in without our bias column, and
//           its b_k (score w_k·x − b_k) is our bias weight −b_k. Its eps is a
//           cutting-plane gap, not our dual violation: only the curve of time
//           against objective gap compares. One thread (it defaults to 4).
//   TYPE 11 svr_linear_trainer (cutting planes, oca), L1-loss SVR:
//             min ½‖w‖² + C Σ max(0, |t_i − w·x_i| − p)
//           dlib's risk is the sum over the samples, so its C is ours, and
//           its epsilon-insensitivity is our p (-p, default 0.1). Like type 4
//           it regularises its own bias, a feature of value −1 (prediction
//           w·x − b): the rows go in without our bias column and −b is our
//           bias weight. It stops when the risk gap ÷ N < eps · p, so p > 0;
//           only the curve of time against objective gap compares. The
//           squared insensitive loss (types 9, 10) has no dlib trainer.
//
// Labels: the first label of the training file is +1 (train_classifier's
// convention), every other label −1; for type 4 the labels are kept.
#include <dlib/svm.h>
#include <dlib/svm/svr_linear_trainer.h>
#include <dlib/svm_threaded.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peers/peer_driver.h"

namespace {

using sparse_sample = std::vector<std::pair<unsigned long, double>>;
using kernel = dlib::sparse_linear_kernel<sparse_sample>;

std::vector<sparse_sample> to_samples(const peer_data& d, bool with_bias) {
  std::vector<sparse_sample> samples(d.rows);
  for (std::int64_t i = 0; i < d.rows; ++i) {
    samples[i].reserve(d.row_start[i + 1] - d.row_start[i] + 1);
    for (std::int64_t k = d.row_start[i]; k < d.row_start[i + 1]; ++k)
      samples[i].emplace_back(d.column[k] - 1, d.value[k]);
    if (with_bias) samples[i].emplace_back(d.columns, 1.0);
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  double p = 0.1;
  if (argc > 2 && std::string(argv[1]) == "-p") {
    p = std::atof(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 7) {
    std::fprintf(stderr, "usage: peers_dlib [-p P] TRAIN.bin TEST.bin TYPE C REPEATS EPS...\n");
    return 2;
  }
  peer_data train = read_peer_data(argv[1]);
  peer_data test = read_peer_data(argv[2]);
  const int type = std::atoi(argv[3]);
  const double C = std::atof(argv[4]);
  const int repeats = std::atoi(argv[5]);
  const int dim = static_cast<int>(train.columns) + 1;
  const std::vector<int> order = labels_in_order(train);
  quiet_stdout quiet;

  if (type == 11) {
    read_peer_targets(argv[1], &train);
    read_peer_targets(argv[2], &test);
    std::vector<sparse_sample> samples = to_samples(train, false);
    for (int a = 6; a < argc; ++a) {
      dlib::svr_linear_trainer<kernel> trainer;
      trainer.set_c(C);
      trainer.set_epsilon_insensitivity(p);
      trainer.set_epsilon(std::atof(argv[a]));
      trainer.set_max_iterations(100000);
      double best = INFINITY;
      dlib::decision_function<kernel> df;
      for (int r = 0; r < repeats; ++r) {
        double start = seconds_now();
        df = trainer.train(samples, train.targets);
        best = std::min(best, seconds_now() - start);
        if (best > long_run_seconds) break;
      }
      peer_model model;
      model.dim = dim;
      model.w.assign(dim, 0.0);
      for (const auto& [index, weight] : df.basis_vectors(0))
        if (index < static_cast<unsigned long>(dim - 1)) model.w[index] += weight;
      model.w[dim - 1] = -df.b;
      print_regression_result(quiet.results(), "dlib", type, std::atof(argv[a]), best, train, test,
                              model, C, p);
    }
    return 0;
  }

  if (type == 4) {
    std::vector<sparse_sample> samples = to_samples(train, false);
    std::vector<double> labels(train.labels.begin(), train.labels.end());
    for (int a = 6; a < argc; ++a) {
      dlib::svm_multiclass_linear_trainer<kernel, double> trainer;
      trainer.set_c(C * train.rows);
      trainer.set_epsilon(std::atof(argv[a]));
      trainer.set_num_threads(1);
      trainer.set_max_iterations(100000);
      double best = INFINITY;
      dlib::multiclass_linear_decision_function<kernel, double> df;
      for (int r = 0; r < repeats; ++r) {
        double start = seconds_now();
        df = trainer.train(samples, labels);
        best = std::min(best, seconds_now() - start);
        if (best > long_run_seconds) break;
      }
      peer_model model;
      model.dim = dim;
      const std::vector<double> df_labels = df.get_labels();
      for (size_t k = 0; k < df_labels.size(); ++k) {
        model.class_labels.push_back(static_cast<int>(df_labels[k]));
        std::vector<double> column(dim, 0.0);
        for (long j = 0; j < df.weights.nc() && j < dim - 1; ++j) column[j] = df.weights(k, j);
        column[dim - 1] = -df.b(k);
        model.w.insert(model.w.end(), column.begin(), column.end());
      }
      print_result(quiet.results(), "dlib", type, std::atof(argv[a]), best, train, test, model, C);
    }
    return 0;
  }

  std::vector<sparse_sample> samples = to_samples(train, true);
  std::vector<double> signs(train.rows);
  for (std::int64_t i = 0; i < train.rows; ++i) signs[i] = train.labels[i] == order[0] ? 1 : -1;
  for (int a = 6; a < argc; ++a) {
    dlib::svm_c_linear_dcd_trainer<kernel> trainer;
    trainer.set_c(C);
    trainer.include_bias(false);
    trainer.solve_svm_l2_problem(type != 3);
    trainer.set_epsilon(std::atof(argv[a]));
    trainer.set_max_iterations(20000);  // our dual solver's pass limit
    trainer.be_quiet();
    double best = INFINITY;
    dlib::decision_function<kernel> df;
    for (int r = 0; r < repeats; ++r) {
      double start = seconds_now();
      df = trainer.train(samples, signs);
      best = std::min(best, seconds_now() - start);
      if (best > long_run_seconds) break;
    }
    peer_model model;
    model.dim = dim;
    model.class_labels = order;
    model.w.assign(dim, 0.0);
    for (const auto& [index, weight] : df.basis_vectors(0))
      if (index < static_cast<unsigned long>(dim)) model.w[index] += df.alpha(0) * weight;
    print_result(quiet.results(), "dlib", type, std::atof(argv[a]), best, train, test, model, C);
  }
  return 0;
}

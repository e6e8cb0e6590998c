// kelp-train's run, shared by kelp-train and kelp-train-mpi: the command line
// through the shared option walk, the files, and what a run prints and
// writes.
#pragma once

#include <string>

#include "core/class_names.h"
#include "core/instance_inputs.h"
#include "core/svmlight_reader.h"
#include "core/task_distribution.h"
#include "core/training_options.h"
#include "solvers/records.h"
#include "solvers/solve_context.h"

// Owns what a run holds, so that every exit path frees it.
struct training_run {
  // What a command line at fault prints on standard error: kelp-train's
  // usage unless the program sets its own.
  std::string usage;
  // -v's folds and -C's trainings spread over processes (kelp-train-mpi), or nullptr.
  task_distribution* tasks = nullptr;
  bool writes_files = true;  // false: another process writes the model or -o's file
  train_options options;
  svmlight_data data{};
  instance_inputs inputs;  // -W's weights and -F's folds
  class_name_table names;  // -N: the file's names, whose codes are its labels
  const char* training_path = nullptr;
  std::string model_path;
  training_run() { set_default_options(&options); }
  ~training_run() {
    release_params(&options.params);
    release_svmlight_data(&data);
  }
  training_run(const training_run&) = delete;
  training_run& operator=(const training_run&) = delete;
};

// The options through the shared walk, then one or two file names. False
// after printing why (and the usage text where the command line is at fault).
bool read_command_line(int argc, char** argv, training_run* run);

// The file the run will write, tried before the data are read and trained on,
// so that a bad path costs no training; false after printing why.
bool output_is_writable(const training_run& run);

// The solvers' progress goes to standard output unless -q; the core's
// warnings reach standard error either way. SIGINT ends the run.
solve_context solver_context(const train_options& options);

// Reads -W's and -F's files; false after printing why.
bool load_instance_files(training_run* run);

// Reads -W's, -F's and the training file and checks the request with them;
// false after printing why.
bool load_training_set(training_run* run);

// -v: the cross-validation measure, and -o's file; the exit status.
int report_cross_validation(training_run* run);

// -C: one line per cost (the search's own, unless -q), then the best; the
// exit status.
int report_cost_search(training_run* run);

// Trains the model (with -b 1 its calibration) and writes it; the exit status.
int train_and_save(training_run* run);

// Writes the model file; 1 after printing why it could not.
int save_model(const training_run& run, const classifier* model);

// The whole of kelp-train: its exit status.
int run_kelp_train(int argc, char** argv);

// mpirun -np K kelp-train-mpi [options] training_file [model_file]
//
// kelp-train on K processes, one machine or several: the same options, the
// same model file bit for bit, the same printed text (by process 0, which
// alone writes). -n T is the threads of each process; without it each runs
// one, so that a run always gives what kelp-train -n T gives, for any T.
//
// WHAT IS SPREAD. A training of the whole file by a trust-region type (-s 0,
// 2, 5, 6, 9) runs on rows spread over the processes (tools/mpi_training_set.h):
// each reads its share of the file and holds its run of the row blocks, and
// the blocks' sums meet in block order (tools/mpi_blocks.h). The folds of -v,
// of -C's trainings and of -b 1's calibration, of every type, and the
// one-versus-rest classes of the other types' trainings are tasks spread over
// processes that each read the whole file (tools/mpi_tasks.h), when every
// machine can hold a copy per process. Every other run (one problem of the
// dual types, Crammer-Singer or the L1 types; any run whose data do not fit
// so) runs as kelp-train -n T in process 0 alone, which reads the whole file,
// while the others wait without using their cores.
//
// FAILURE. tools/mpi_failures.h: one message, exit status 1, no model file.
#include <mpi.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/class_names.h"
#include "core/instance_inputs.h"
#include "core/memory_check.h"
#include "core/model_training.h"
#include "core/owned.h"
#include "core/training.h"
#include "core/training_checks.h"
#include "core/training_options.h"
#include "core/usage_text.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "solvers/solver_kinds.h"
#include "tools/mpi_blocks.h"
#include "tools/mpi_failures.h"
#include "tools/mpi_tasks.h"
#include "tools/mpi_training_set.h"
#include "tools/sigint_poll.h"
#include "tools/tool_main.h"
#include "tools/train_command.h"

namespace {

// kelp-train's usage, for this program: its command line, -n per process.
std::string mpi_usage() {
  std::string text = usage_text(front_end::kelp_train);
  const auto replace_line = [&](const std::string& start, const std::string& line) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return;
    text.replace(at, text.find('\n', at) - at, line);
  };
  replace_line("Usage: kelp-train",
               "Usage: mpirun -np K kelp-train-mpi [options] training_file [model_file]");
  replace_line("-n threads", "-n threads : the threads of each process, 1 to 1024 (default 1)");
  return text +
         "The K processes write the model file kelp-train -n writes, and print what it\n"
         "prints, from process 0.\n";
}

// The runs whose rows are spread: a training of the whole set by the trust
// region (-b 1's calibration trains folds, which need every row).
bool spread_over_processes(const train_options& options) {
  return is_primal_type(options.params.solver_type) && !options.cv_enabled &&
         !options.search_cost && options.probability == 0;
}

// Process 0's status, waited for without a blocking call, which would spin
// on a core the training needs.
int status_of_process_zero(int status) {
  MPI_Request request;
  MPI_Ibcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD, &request);
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// kelp-train itself in process 0, -n 1 unless -n is given.
int run_in_process_zero(int argc, char** argv, bool threads_given) {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  int status = 0;
  if (rank == 0) {
    std::vector<char*> arguments(argv, argv + argc);
    static char n_option[] = "-n", one[] = "1";
    if (!threads_given) arguments.insert(arguments.begin() + 1, {n_option, one});
    status = run_guarded(run_kelp_train, static_cast<int>(arguments.size()), arguments.data());
  }
  return status_of_process_zero(status);
}

// Runs body on every process; a failure only this process may meet ends
// every process (tools/mpi_failures.h). An overflow comes from the same sums
// everywhere: every process stops at it together, with status 1.
template <class body_type>
int collectively(int rank, body_type body) {
  try {
    return body();
  } catch (const non_finite_error& overflow) {
    std::fprintf(stderr, "Error: %s\n", overflow.what());
    return 1;
  } catch (const interrupted_error&) {
    fail_every_process("interrupted");
  } catch (const allocation_refused& refusal) {
    fail_every_process(std::string(refusal.what()) + " (process " + std::to_string(rank) + ")");
  } catch (const std::bad_alloc&) {
    fail_every_process("out of memory in process " + std::to_string(rank));
  }
}

// Whether process 0 can write the run's file, on every process.
bool output_writable_everywhere(const training_run& run, int rank) {
  int writable = rank == 0 ? output_is_writable(run) : 1;
  MPI_Bcast(&writable, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return writable != 0;
}

int train_spread(training_run& run, mpi_block_distribution& distribution) {
  const int rank = distribution.rank();
  if (!output_writable_everywhere(run, rank)) return 1;
  train_options& options = run.options;
  const int threads = options.nr_thread > 0 ? options.nr_thread : 1;
  const task_kind task = is_regression_type(options.params.solver_type) ? task_kind::regression
                                                                        : task_kind::classification;
  return collectively(rank, [&] {
    if (!load_instance_files(&run)) return 1;
    distributed_set set;
    std::vector<std::string> names;
    // kelp-train's checks, in its order, on the gathered labels.
    const auto check = [&](sample_set* samples) {
      if (options.class_names) {
        run.names = make_class_name_table(names);
        encode_class_names(run.names, names, samples->labels);
      }
      std::string problem =
          training_set_problem(front_end::kelp_train, options, *samples, run.training_path);
      if (problem.empty()) problem = instance_inputs_problem(run.inputs, samples->count, options);
      if (problem.empty()) attach_instance_inputs(&run.inputs, samples, &options);
      return problem;
    };
    std::string error;
    read_distributed_set(run.training_path, options.bias, task, threads,
                         options.class_names ? &names : nullptr, check, distribution, &set, &error);
    if (!error.empty()) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      return 1;
    }
    classifier_ptr model;
    {
      const solve_context context = solver_context(options);
      execution spread{execution_mode::parallel, threads, &distribution};
      const training_request request{&set.samples, &options.params, spread, nullptr, 0,
                                     nullptr,      &context};
      model.reset(
          train_model(request, options, nullptr, options.class_names ? &run.names : nullptr));
    }
    int status = rank == 0 ? save_model(run, model.get()) : 0;
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return status;
  });
}

// Whether every process of every machine can hold the whole data set, as
// -v's and -C's tasks need: a file's rows take about twice its text (an
// entry "12:0.25 " of 8 bytes is 16 as a row), and the processes of a
// machine share its memory. Otherwise the folds run in process 0 alone.
bool whole_set_fits_every_process(const char* path) {
  MPI_Comm machine;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &machine);
  int processes_here = 1;
  MPI_Comm_size(machine, &processes_here);
  MPI_Comm_free(&machine);
  struct stat file;
  const double text = stat(path, &file) == 0 ? static_cast<double>(file.st_size) : 0;
  const double physical = static_cast<double>(physical_memory_bytes());
  int fits = physical == 0 || processes_here * 2 * text <= physical;
  int everywhere = 0;
  MPI_Allreduce(&fits, &everywhere, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
  return everywhere != 0;
}

// Whether a training's one-versus-rest classes are enough to spread: more
// than two (two are one problem), of a type that trains them one by one.
bool classes_to_spread(const training_run& run) {
  const solver_kind_info* kind = find_solver_kind(run.options.params.solver_type);
  if (kind == nullptr || kind->shape != problem_shape::one_against_rest) return false;
  return distinct_label_count(&run.data.samples) > 2;
}

// Tasks over processes that each read the whole file (tools/mpi_tasks.h):
// -v's, -C's and -b 1's folds, and a training's one-versus-rest classes;
// process 0 prints and writes the file. A training with nothing to spread
// runs in process 0 alone, the others freeing their copy and waiting.
int tasks_spread(training_run& run, int rank) {
  if (!output_writable_everywhere(run, rank)) return 1;
  if (run.options.nr_thread == 0) run.options.nr_thread = 1;
  mpi_task_distribution tasks;
  run.tasks = &tasks;
  run.writes_files = rank == 0;
  return collectively(rank, [&] {
    if (!load_training_set(&run)) return 1;
    const bool folds = run.options.search_cost || run.options.cv_enabled;
    if (!folds && run.options.probability == 0 && !classes_to_spread(run)) {
      run.tasks = nullptr;
      if (rank != 0) release_svmlight_data(&run.data);
      return status_of_process_zero(rank == 0 ? train_and_save(&run) : 0);
    }
    int status = run.options.search_cost  ? report_cost_search(&run)
                 : run.options.cv_enabled ? report_cross_validation(&run)
                                          : train_and_save(&run);
    MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
    return status;
  });
}

int run_processes(int argc, char** argv, mpi_block_distribution& distribution) {
  std::srand(call_random_seed);
  training_run run;
  run.usage = mpi_usage();
  // Every process reads the same command line and fails alike; only process
  // 0's text is seen.
  if (!read_command_line(argc, argv, &run)) return 1;
  // Folds (-v, -C, -b 1) never spread rows: they take the task route below.
  if (spread_over_processes(run.options)) return train_spread(run, distribution);
  if (is_shard_pattern(run.training_path)) {
    // Folds and process 0's route read the whole set as one file.
    std::fprintf(stderr,
                 "Error: %s names a file per process, which only a training of the whole set by "
                 "-s 0, 2, 5, 6 or 9 reads; give one file\n",
                 run.training_path);
    return 1;
  }
  if (whole_set_fits_every_process(run.training_path))
    return tasks_spread(run, distribution.rank());
  return run_in_process_zero(argc, argv, run.options.nr_thread > 0);
}

}  // namespace

int main(int argc, char** argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_MULTIPLE, &provided);
  if (provided < MPI_THREAD_MULTIPLE) {
    std::fputs("Error: the MPI library gives no thread support, which kelp-train-mpi needs\n",
               stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  install_sigint_poll();
  int status = 1;
  {
    mpi_block_distribution distribution;
    start_failure_watch(distribution.rank());
    status = run_processes(argc, argv, distribution);
  }
  stop_failure_watch();
  MPI_Finalize();
  return status;
}

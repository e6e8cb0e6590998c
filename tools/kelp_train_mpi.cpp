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
// the blocks' sums meet in block order (tools/mpi_blocks.h). Every other run
// (the dual types, Crammer-Singer, the L1 types, -v, -C, -b 1, -W, -F, -N)
// runs as kelp-train -n T in process 0 alone, which reads the whole file,
// while the others wait without using their cores.
//
// FAILURE. tools/mpi_failures.h: one message, exit status 1, no model file.
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/memory_check.h"
#include "core/model_training.h"
#include "core/owned.h"
#include "core/training.h"
#include "core/training_checks.h"
#include "core/training_options.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "tools/mpi_blocks.h"
#include "tools/mpi_failures.h"
#include "tools/mpi_training_set.h"
#include "tools/sigint_poll.h"
#include "tools/tool_main.h"
#include "tools/train_command.h"

namespace {

// The runs whose rows are spread: a training of the whole set, by the trust
// region, with nothing per sample beyond the file's own labels.
bool spread_over_processes(const train_options& options) {
  return is_primal_type(options.params.solver_type) && !options.cv_enabled &&
         !options.search_cost && options.probability == 0 && options.weight_path == nullptr &&
         options.fold_path == nullptr && !options.class_names;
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

int train_spread(training_run& run, mpi_block_distribution& distribution) {
  const int rank = distribution.rank();
  int writable = rank == 0 ? output_is_writable(run) : 1;
  MPI_Bcast(&writable, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (!writable) return 1;
  train_options& options = run.options;
  const int threads = options.nr_thread > 0 ? options.nr_thread : 1;
  const task_kind task = is_regression_type(options.params.solver_type) ? task_kind::regression
                                                                        : task_kind::classification;
  distributed_set set;
  classifier_ptr model;
  // The read too: a process that cannot hold its share or the rows sent to
  // it fails alone, while the others wait in the exchange.
  try {
    std::string error;
    if (read_distributed_set(run.training_path, options.bias, task, threads, distribution, &set,
                             &error))
      error = training_set_problem(front_end::kelp_train, options, set.samples, run.training_path);
    if (!error.empty()) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      return 1;
    }
    const solve_context context = solver_context(options);
    execution spread{execution_mode::parallel, threads, &distribution};
    const training_request request{&set.samples, &options.params, spread, nullptr, 0,
                                   nullptr,      &context};
    model.reset(train_model(request, options, nullptr, nullptr));
  } catch (const non_finite_error& overflow) {
    // The same sums everywhere: every process stops here together.
    std::fprintf(stderr, "Error: %s\n", overflow.what());
    return 1;
  } catch (const interrupted_error&) {
    fail_every_process("interrupted");
  } catch (const allocation_refused& refusal) {
    fail_every_process(std::string(refusal.what()) + " (process " + std::to_string(rank) + ")");
  } catch (const std::bad_alloc&) {
    fail_every_process("out of memory in process " + std::to_string(rank));
  }
  int status = rank == 0 ? save_model(run, model.get()) : 0;
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return status;
}

int run_processes(int argc, char** argv, mpi_block_distribution& distribution) {
  std::srand(call_random_seed);
  training_run run;
  // Every process reads the same command line and fails alike; only process
  // 0's text is seen.
  if (!read_command_line(argc, argv, &run)) return 1;
  if (!spread_over_processes(run.options))
    return run_in_process_zero(argc, argv, run.options.nr_thread > 0);
  return train_spread(run, distribution);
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

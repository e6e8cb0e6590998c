#include "tools/mpi_failures.h"

#include <mpi.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int failure_tag = 77;
constexpr int longest_message = 4096;

int own_rank = 0;
int saved_error = -1;  // the other processes' real standard error, for a last word
std::atomic<bool> watching{false};
std::thread watcher;

[[noreturn]] void print_and_abort(const char* message) {
  std::fprintf(stderr, "Error: %s\n", message);
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 1);
  _exit(1);  // MPI_Abort does not return; should it, nothing may run on
}

// Process 0: a failure message from any other process. Polled, not waited
// for: a blocking receive would spin on a core the training needs.
void watch_failures() {
  char message[longest_message + 1] = {};
  MPI_Request request;
  MPI_Irecv(message, longest_message, MPI_CHAR, MPI_ANY_SOURCE, failure_tag, MPI_COMM_WORLD,
            &request);
  while (watching.load()) {
    int arrived = 0;
    MPI_Test(&request, &arrived, MPI_STATUS_IGNORE);
    if (arrived) print_and_abort(message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MPI_Cancel(&request);
  MPI_Wait(&request, MPI_STATUS_IGNORE);
}

}  // namespace

void start_failure_watch(int rank) {
  own_rank = rank;
  if (rank != 0) {
    saved_error = dup(fileno(stderr));
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr) {
      // Without /dev/null the process would print a second copy of every line.
      fail_every_process("cannot open /dev/null for the processes other than 0");
    }
    return;
  }
  watching = true;
  watcher = std::thread(watch_failures);
}

void fail_every_process(const std::string& message) {
  if (own_rank == 0) print_and_abort(message.c_str());
  const std::string text = message.substr(0, longest_message - 1);
  MPI_Send(text.c_str(), static_cast<int>(text.size()) + 1, MPI_CHAR, 0, failure_tag,
           MPI_COMM_WORLD);
  // Process 0 ends this one; should it be gone, say it here and end them all.
  std::this_thread::sleep_for(std::chrono::seconds(30));
  if (saved_error >= 0) dprintf(saved_error, "Error: %s\n", message.c_str());
  MPI_Abort(MPI_COMM_WORLD, 1);
  _exit(1);
}

void stop_failure_watch() {
  MPI_Barrier(MPI_COMM_WORLD);
  if (own_rank != 0) return;
  watching = false;
  watcher.join();
}

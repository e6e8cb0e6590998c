// Independent tasks on a few threads, with the output of a serial run: the
// one place that starts threads, for the one-versus-rest classes, the folds,
// the row blocks, the SVMlight reader's chunks and the sparse matrix's column
// filler.
//
// WHAT IT DOES. task_pool::run(count, task) calls task(0) .. task(count - 1),
// each exactly once, on the pool's worker threads, and returns when all have
// ended. The tasks must not depend on one another or share anything they
// write; which thread runs which task, and in what order they start, is
// unspecified.
//
// OUTPUT. Every task runs under a progress sink of its own (progress.h) that
// collects its text; the caller's thread replays each task's text on the
// caller's sink, in task order, as soon as that task and all before it have
// ended. The printed text is therefore the same for every thread count, and
// only the caller's thread ever writes to the caller's sink (a host's printing
// function may be behind it).
//
// INTERRUPTS AND FAILURES. Only the caller's thread calls the caller's
// interrupt poll (interrupt.h): while the workers run, it waits, polls every
// poll_interval, and relays a request through an atomic flag that the
// workers' polls read (interrupt_flag_poll). The first task to throw
// (std::bad_alloc, interrupted_error, anything) stops the rest: no further task
// starts, the running ones see the flag at their next poll, and run rethrows
// that first exception on the caller's thread once every task has ended. The
// text of the tasks that ended before the failure is replayed first, that of
// the failed and abandoned ones is dropped. Nothing is leaked and no thread
// outlives the pool; the pool stays usable after a failed run.
//
// INLINE. With fewer than two workers, or one task, run calls the tasks in
// order on the calling thread under the calling thread's own sink and poll:
// the same text in the same order.
//
// THREADS. The pool starts min(nr_thread, max_tasks) workers when constructed
// (none when that is 1) and joins them when destroyed. A pool made inside a
// task (a fold's classes, a class's row blocks) gets that task's share of its
// pool's threads instead, nr_thread / workers: ten folds on 15 threads run
// their classes inline, three classes on 15 threads run their row blocks on 5
// threads each, so the threads in use stay about nr_thread. If the system
// refuses a thread the pool runs on those it got (a result never depends on
// the count); with none, inline.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class task_pool {
 public:
  // nr_thread workers at most (below 1: none); max_tasks caps the count when
  // the caller knows it will never run more tasks at once.
  explicit task_pool(int nr_thread, int max_tasks = 0x7fffffff);
  ~task_pool();
  task_pool(const task_pool&) = delete;
  task_pool& operator=(const task_pool&) = delete;

  void run(int count, const std::function<void(int)>& task);

  // The number of worker threads; 0 means run() works inline.
  int size() const;

 private:
  struct shared_state;
  std::unique_ptr<shared_state> state_;
};

// One pool for one batch: task(0 .. count - 1) on up to nr_thread threads.
void run_tasks(int count, int nr_thread, const std::function<void(int)>& task);

// Whether the calling thread is one of a pool's workers.
bool on_task_worker();

// The threads a pool made here with nr_thread would share out: nr_thread, or
// inside a task its share of its pool's threads (see THREADS).
int pool_threads(int nr_thread);

// The seed of the innermost per-task random source alive on this thread (0:
// none; core/task_random.h keeps it). A pool hands it from the thread that
// runs a batch to the workers that run its tasks, so a nested task seeds
// alike wherever it runs.
inline std::uint32_t& enclosing_task_seed() {
  thread_local std::uint32_t seed = 0;
  return seed;
}

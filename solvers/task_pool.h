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
// CONTEXTS. A pool is made with its caller's solve context (solve_context.h)
// and hands each task a child of it: a progress sink of its own that collects
// the task's text, the relay of the caller's interrupt, the worker flag and
// the task's share of the threads, and the caller's task seed, so that a
// nested task seeds alike wherever it runs (core/task_random.h); the draws
// are std::rand's until the task makes a generator of its own.
//
// OUTPUT. The caller's thread replays each task's text on the caller's sink, in
// task order, as soon as that task and all before it have ended. The printed
// text is therefore the same for every thread count, and only the caller's
// thread ever writes to the caller's sink (a host's printing function may be
// behind it).
//
// INTERRUPTS AND FAILURES. Only the caller's thread calls the caller's
// interrupt poll (interrupt.h): while the workers run, it waits, polls every
// poll_interval, and relays a request through an atomic flag that the
// tasks' polls read (relayed_interrupt). The first task to throw
// (std::bad_alloc, interrupted_error, anything) stops the rest: no further task
// starts, the running ones see the flag at their next poll, and run rethrows
// that first exception on the caller's thread once every task has ended. The
// text of the tasks that ended before the failure is replayed first, that of
// the failed and abandoned ones is dropped. Nothing is leaked and no thread
// outlives the pool; the pool stays usable after a failed run.
//
// INLINE. With fewer than two workers, or one task, run calls the tasks in
// order on the calling thread under the caller's context itself: the same
// text in the same order.
//
// THREADS. The pool starts min(nr_thread, max_tasks) workers when constructed
// (none when that is 1) and joins them when destroyed. A pool made under a
// task's context (a fold's classes, a class's row blocks) gets that task's
// share of its pool's threads instead, nr_thread / workers: ten folds on 15
// threads run their classes inline, three classes on 15 threads run their row
// blocks on 5 threads each, so the threads in use stay about nr_thread. If the
// system refuses a thread the pool runs on those it got (a result never depends
// on the count); with none, inline.
#pragma once

#include <functional>
#include <memory>

#include "solvers/row_block_executor.h"
#include "solvers/solve_context.h"

// A task: its number and the child context it runs under.
using pool_task = std::function<void(int task, const solve_context& context)>;

class task_pool {
 public:
  // nr_thread workers at most (below 1: none); max_tasks caps the count when
  // the caller knows it will never run more tasks at once. The pool keeps a
  // copy of caller for its runs.
  task_pool(const solve_context& caller, int nr_thread, int max_tasks = 0x7fffffff);
  ~task_pool();
  task_pool(const task_pool&) = delete;
  task_pool& operator=(const task_pool&) = delete;

  void run(int count, const pool_task& task);

  // The number of worker threads; 0 means run() works inline.
  int size() const;

 private:
  struct shared_state;
  std::unique_ptr<shared_state> state_;
};

// One pool for one batch: task(0 .. count - 1) on up to nr_thread threads.
void run_tasks(const solve_context& caller, int count, int nr_thread, const pool_task& task);

// Row blocks (row_block_executor.h) on a pool of their own: nr_thread
// workers, or none (inline) for one thread or inside a task; this process's
// share of them when distribution is given.
class task_pool_executor final : public row_block_executor {
 public:
  task_pool_executor(const solve_context& context, int nr_thread,
                     block_distribution* distribution = nullptr)
      : pool_(context, nr_thread), distribution_(distribution) {}
  void run(int count, void (*body)(void*, int), void* context) override {
    pool_.run(count, [body, context](int b, const solve_context&) { body(context, b); });
  }
  bool concurrent() const override { return pool_.size() > 0; }
  block_distribution* distribution() const override { return distribution_; }

 private:
  task_pool pool_;
  block_distribution* distribution_;
};

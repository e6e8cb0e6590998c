// Tasks spread over processes (kelp-train-mpi's folds and costs): every
// process holds the whole set and runs the tasks it owns, and what the others
// ran (their results, their text) reaches it through this. The transport is
// the implementation's own; the core never sees it. Every process makes the
// same calls in the same order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "solvers/solve_context.h"

class task_distribution {
 public:
  // The process that runs task of count, and whether it is this one.
  virtual int owner(int task, int count) const = 0;
  virtual bool runs_here(int task, int count) const = 0;
  // Entry i of values (entry_bytes each) becomes, on every process, that
  // of process owners[i].
  virtual void share_entries(void* values, std::size_t entry_bytes,
                             const std::vector<int>& owners) = 0;
  // (*texts)[t] becomes, on every process, that of the owner of task t.
  virtual void share_texts(std::vector<std::string>* texts) = 0;

 protected:
  ~task_distribution() = default;
};

// task(t, context of t) for the tasks t of count this process owns, one after
// another; then every task's text on context's sink in task order, as a task
// pool replays it (solvers/task_pool.h). A task runs under a child of context
// with the caller's task seed, as a pool's task does; what it trains must
// not spread again (its execution without tasks).
void run_tasks_of_this_process(const solve_context& context, int count, task_distribution& spread,
                               const std::function<void(int, const solve_context&)>& task);

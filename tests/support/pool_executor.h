// Row blocks on a task pool of nr_thread workers, as the parallel mode runs
// them, for the tests that compare thread counts.
#pragma once

#include "solvers/row_block_executor.h"
#include "solvers/solve_context.h"
#include "solvers/task_pool.h"

class pool_executor final : public row_block_executor {
 public:
  explicit pool_executor(int nr_thread) : pool_(solve_context(), nr_thread) {}
  void run(int count, void (*body)(void*, int), void* context) override {
    pool_.run(count, [body, context](int b, const solve_context&) { body(context, b); });
  }
  bool concurrent() const override { return pool_.size() > 0; }

 private:
  task_pool pool_;
};

// How the row blocks of the parallel mode run: the driver hands the objectives
// an executor (its task pool), tests one that runs the blocks in an order of
// their choosing.
#pragma once

#include <functional>

// Row blocks spread over several processes (kelp-train-mpi): each process
// holds the rows of one contiguous run of the blocks and runs only those, and
// the blocks' results meet through this. The transport is the
// implementation's own; the solvers never see it. Every process makes the
// same calls in the same order.
class block_distribution {
 public:
  // This process's blocks of count: [*first, *end), the processes' runs
  // following one another in process order (a run may be empty).
  virtual void local_blocks(int count, int* first, int* end) const = 0;
  // Passes running (length doubles) along the processes in process order:
  // the first starts from zeros, each calls add(running, first, end) on the
  // entries [first, end) the one before it passed on, in ranges of
  // range_length (the last shorter) in ascending order, each once, and every
  // process returns holding the last one's values in the whole of running.
  virtual void chain(double* running, int length, int range_length,
                     const std::function<void(double*, int, int)>& add) = 0;
  // values[first .. end) of every process (its local_blocks of count), into
  // values[0 .. count) on every process.
  virtual void gather_blocks(double* values, int count) = 0;
  // The sum of every process's value.
  virtual long long total(long long value) = 0;

 protected:
  ~block_distribution() = default;
};

// Runs body(context, b) for b = 0 .. count - 1 and returns when all have run;
// the calls may be concurrent when concurrent() says so.
class row_block_executor {
 public:
  virtual void run(int count, void (*body)(void* context, int block), void* context) = 0;
  virtual bool concurrent() const = 0;
  // Set when the blocks live in several processes: run then gets only this
  // process's blocks, numbered from 0.
  virtual block_distribution* distribution() const { return nullptr; }

 protected:
  ~row_block_executor() = default;
};

// body(b) for b = 0 .. count - 1 on executor.
template <class block_body>
void run_blocks(row_block_executor* executor, int count, block_body& body) {
  executor->run(
      count, [](void* context, int b) { (*static_cast<block_body*>(context))(b); }, &body);
}

// The row blocks of kelp-train-mpi's processes (solvers/row_block_executor.h)
// over MPI_COMM_WORLD: process r of K holds blocks [r B / K, (r + 1) B / K).
//
// The chain passes each range of the running sum from process r - 1 to r
// (point to point), so that the K processes add at once, each on its own
// range; the last process's sums then reach every process by one broadcast.
// A product thus sends K - 1 + log K weight-length vectors in all, whatever
// the block count. Only the calling thread talks to MPI.
#pragma once

#include <functional>

#include "solvers/row_block_executor.h"

class mpi_block_distribution final : public block_distribution {
 public:
  mpi_block_distribution();

  int rank() const { return rank_; }
  int processes() const { return processes_; }

  void local_blocks(int count, int* first, int* end) const override;
  void chain(double* running, int length, int range_length,
             const std::function<void(double*, int, int)>& add) override;
  void gather_blocks(double* values, int count) override;
  long long total(long long value) override;

  // The blocks of process r of count.
  int first_block(int r, int count) const;

 private:
  int rank_;
  int processes_;
};

// kelp-train-mpi's folds and costs as tasks over MPI_COMM_WORLD
// (core/task_distribution.h): task t of a run is process t mod K's, so that
// the folds of a search keep their process (and their warm starts) from
// cost to cost.
#pragma once

#include <string>
#include <vector>

#include "core/task_distribution.h"

class mpi_task_distribution final : public task_distribution {
 public:
  mpi_task_distribution();
  int owner(int task, int count) const override;
  bool runs_here(int task, int count) const override { return owner(task, count) == rank_; }
  void share_entries(void* values, std::size_t entry_bytes,
                     const std::vector<int>& owners) override;
  void share_texts(std::vector<std::string>* texts) override;

 private:
  int rank_;
  int processes_;
};

// kelp-train-mpi's training set, spread over the processes: each reads only
// its share of the file (core/svmlight_reader.h, read_svmlight_share), the
// labels (or targets) of every sample are gathered everywhere, and each
// process receives the rows of its run of the row blocks of the training's
// working set (the samples grouped by class, as core/training.h groups them;
// the regression types' samples in file order). A process then holds its
// blocks' rows, every sample's label and one row pointer per sample (null
// for the rows another process holds): never the whole data.
//
// The blocks are those a training of the whole set on one process makes
// (solvers/row_blocks.h): the same count, from the same samples and
// non-zeros, and process r of K holds blocks [r B / K, (r + 1) B / K).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "solvers/records.h"
#include "tools/mpi_blocks.h"

struct distributed_set {
  sample_set samples{};  // every sample; rows null outside this process's blocks
  std::vector<int> labels;
  std::vector<double> targets;
  std::vector<feature_entry*> rows;
  // This process's rows: its share as read when every row stays where it
  // was read, else the rows it kept and those it received, back to back.
  svmlight_data share{};
  std::unique_ptr<feature_entry[]> kept_entries;
  std::unique_ptr<feature_entry[]> entries;
  distributed_set() = default;
  ~distributed_set() { release_svmlight_data(&share); }
  distributed_set(const distributed_set&) = delete;
  distributed_set& operator=(const distributed_set&) = delete;
};

// A path holding a conversion %d (or %0<width>d, zero-padded; %% is a '%')
// names one file per process, the data already split: process r reads the
// file with r in its place whole, the set being the files one after another
// in process order, and a malformed line is named by its own file's line.
// A file for process K (one more than run) refuses the run: it would be left
// out.
bool is_shard_pattern(const char* path);
std::string shard_name(const char* pattern, int rank);

// Collective. Reads path with bias (a regression set for task regression) on
// nr_thread threads per process; with names, the labels are class names,
// gathered into *names in file order, the labels left 0. check(samples) then
// runs on every process, the labels (or targets) gathered and the rows not
// yet placed: it may code the names and attach weights, and its message
// refuses the set. The rows are placed by the working set's order, samples
// of weight 0 on no process. False when any process failed, with the
// message of the first failing process in file order (a malformed line
// named by its line in the file, as kelp-train names it) on every process.
bool read_distributed_set(const char* path, double bias, task_kind task, int nr_thread,
                          std::vector<std::string>* names,
                          const std::function<std::string(sample_set*)>& check,
                          mpi_block_distribution& distribution, distributed_set* set,
                          std::string* error);

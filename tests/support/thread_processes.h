// A block_distribution whose "processes" are threads of the test: each
// thread runs the same calls as one process of kelp-train-mpi would, and the
// chain, the gathers and the totals meet in memory shared by the threads.
// What the MPI transport does, without MPI, so that the sanitizer builds
// see every path of the distributed reduction.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "solvers/row_block_executor.h"

class thread_processes {
 public:
  explicit thread_processes(int count) : count_(count) {}
  int count() const { return count_; }

  class process final : public block_distribution {
   public:
    process(thread_processes* all, int rank) : all_(all), rank_(rank) {}
    void local_blocks(int count, int* first, int* end) const override {
      *first = first_of(rank_, count);
      *end = first_of(rank_ + 1, count);
    }
    // Ranks take turns: each loads the sums the rank before it left, adds its own part range by
    // range and stores the result. With length 10 and range_length 4, add is called for 0 to 4, 4
    // to 8 and 8 to 10.
    void chain(double* running, int length, int range_length,
               const std::function<void(double*, int, int)>& add) override {
      all_->wait_for_turn(rank_);
      if (rank_ == 0)
        std::fill(running, running + length, 0.0);
      else
        std::copy(all_->shared_.begin(), all_->shared_.begin() + length, running);
      for (int first = 0; first < length; first += range_length)
        add(running, first, std::min(length, first + range_length));
      all_->shared_.assign(running, running + length);
      all_->pass_turn();
      // The last rank's sums are the final ones, so everyone waits for them here; the second
      // barrier keeps a later call from overwriting shared_ while a rank still copies.
      all_->barrier();
      std::copy(all_->shared_.begin(), all_->shared_.begin() + length, running);
      all_->barrier();
    }
    void gather_blocks(double* values, int count) override {
      {
        std::lock_guard<std::mutex> lock(all_->mutex_);
        // Grows but never shrinks, so blocks already stored by other ranks survive; the lock keeps
        // a reallocation from moving them during a copy.
        all_->shared_.resize(std::max<std::size_t>(all_->shared_.size(), count));
        int first, end;
        local_blocks(count, &first, &end);
        std::copy(values + first, values + end, all_->shared_.begin() + first);
      }
      all_->barrier();
      std::copy(all_->shared_.begin(), all_->shared_.begin() + count, values);
      all_->barrier();
    }
    // The barriers separate adding, reading and clearing: rank 0 resets total_ only after all have
    // read it, and nobody adds to the next total before that.
    long long total(long long value) override {
      {
        std::lock_guard<std::mutex> lock(all_->mutex_);
        all_->total_ += value;
      }
      all_->barrier();
      const long long sum = all_->total_;
      all_->barrier();
      if (rank_ == 0) all_->total_ = 0;
      all_->barrier();
      return sum;
    }

   private:
    int first_of(int r, int count) const {
      // Multiplies in 64 bits to avoid int overflow. Ten blocks over 3 processes start at 0, 3 and
      // 6, and end at 10.
      return static_cast<int>(static_cast<std::int64_t>(r) * count / all_->count_);
    }
    thread_processes* all_;
    int rank_;
  };

 private:
  void wait_for_turn(int rank) {
    std::unique_lock<std::mutex> lock(mutex_);
    turned_.wait(lock, [&] { return turn_ == rank; });
  }
  void pass_turn() {
    std::lock_guard<std::mutex> lock(mutex_);
    turn_ = (turn_ + 1) % count_;
    turned_.notify_all();
  }
  void barrier() {
    std::unique_lock<std::mutex> lock(mutex_);
    const long long generation = generation_;
    if (++waiting_ == count_) {
      waiting_ = 0;
      ++generation_;
      turned_.notify_all();
      return;
    }
    // Waits on the generation, not on waiting_, which a thread entering the next barrier may
    // already have raised before this one wakes.
    turned_.wait(lock, [&] { return generation_ != generation; });
  }

  int count_;
  std::mutex mutex_;
  std::condition_variable turned_;
  int turn_ = 0;
  int waiting_ = 0;
  long long generation_ = 0;
  long long total_ = 0;
  std::vector<double> shared_;
};

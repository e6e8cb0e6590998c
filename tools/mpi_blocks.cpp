/*
 * Splits a count of blocks over the processes by one integer formula and combines their values so
 * that every process ends with the same result. The calls that communicate are collective: all
 * processes must make them in the same order, with the same lengths.
 */
#include "tools/mpi_blocks.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int chain_tag = 11;

}  // namespace

mpi_block_distribution::mpi_block_distribution() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &processes_);
}

// Multiplied in 64 bits, since r * count can pass the int range. A count of 10 on 4 processes
// gives 0, 2, 5, 7 and, for r = 4, 10, so runs meet without gaps.
int mpi_block_distribution::first_block(int r, int count) const {
  return static_cast<int>(static_cast<std::int64_t>(r) * count / processes_);
}

void mpi_block_distribution::local_blocks(int count, int* first, int* end) const {
  *first = first_block(rank_, count);
  *end = first_block(rank_ + 1, count);
}

void mpi_block_distribution::chain(double* running, int length, int range_length,
                                   const std::function<void(double*, int, int)>& add) {
  for (int first = 0; first < length; first += range_length) {
    const int end = std::min(length, first + range_length);
    if (rank_ == 0)
      std::fill(running + first, running + end, 0.0);
    else
      MPI_Recv(running + first, end - first, MPI_DOUBLE, rank_ - 1, chain_tag, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
    // Continues from the sums of the ranks before, so rounding follows rank order.
    add(running, first, end);
    if (rank_ + 1 < processes_)
      MPI_Send(running + first, end - first, MPI_DOUBLE, rank_ + 1, chain_tag, MPI_COMM_WORLD);
  }
  // Until here only the last process holds complete sums.
  MPI_Bcast(running, length, MPI_DOUBLE, processes_ - 1, MPI_COMM_WORLD);
}

void mpi_block_distribution::gather_blocks(double* values, int count) {
  std::vector<int> counts(static_cast<std::size_t>(processes_));
  std::vector<int> starts(static_cast<std::size_t>(processes_));
  for (int r = 0; r < processes_; ++r) {
    starts[r] = first_block(r, count);
    counts[r] = first_block(r + 1, count) - starts[r];
  }
  // In place: each process's own values must already stand at its blocks' positions.
  MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, values, counts.data(), starts.data(),
                 MPI_DOUBLE, MPI_COMM_WORLD);
}

long long mpi_block_distribution::total(long long value) {
  long long sum = 0;
  MPI_Allreduce(&value, &sum, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD);
  return sum;
}

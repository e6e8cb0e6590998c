/*
 * Deals tasks out to the processes in turn and copies each result from its owner to every process
 * through gather_bytes. Both share methods pack the owned items in ascending order and unpack them
 * with one cursor per owner, so all processes must call them together, with the same owners and
 * item counts.
 */
#include "tools/mpi_tasks.h"

#include <mpi.h>

#include <cstring>

#include "tools/mpi_gather.h"

mpi_task_distribution::mpi_task_distribution() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &processes_);
}

int mpi_task_distribution::owner(int task, int) const { return task % processes_; }

void mpi_task_distribution::share_entries(void* values, std::size_t entry_bytes,
                                          const std::vector<int>& owners) {
  char* bytes = static_cast<char*>(values);
  std::vector<char> mine;
  for (std::size_t i = 0; i < owners.size(); ++i)
    if (owners[i] == rank_)
      mine.insert(mine.end(), bytes + i * entry_bytes, bytes + (i + 1) * entry_bytes);
  std::vector<int> starts;
  const std::vector<char> all = gather_bytes(mine, &starts);
  // The next unread byte of each process. With owners 0, 1, 0 and 8-byte entries the starts are 0,
  // 16, 24, and entry 2 is read at byte 8.
  std::vector<std::size_t> at(starts.begin(), starts.end() - 1);
  for (std::size_t i = 0; i < owners.size(); ++i) {
    std::memcpy(bytes + i * entry_bytes, all.data() + at[owners[i]], entry_bytes);
    at[owners[i]] += entry_bytes;
  }
}

void mpi_task_distribution::share_texts(std::vector<std::string>* texts) {
  const int count = static_cast<int>(texts->size());
  std::vector<long long> lengths(texts->size(), 0);
  std::vector<char> mine;
  for (int t = 0; t < count; ++t)
    if (runs_here(t, count)) {
      lengths[t] = static_cast<long long>((*texts)[t].size());
      mine.insert(mine.end(), (*texts)[t].begin(), (*texts)[t].end());
    }
  std::vector<int> owners(texts->size());
  for (int t = 0; t < count; ++t) owners[t] = owner(t, count);
  // Lengths go first: the packed texts carry no terminators, so without them a receiver could not
  // tell where one ends.
  share_entries(lengths.data(), sizeof(long long), owners);
  std::vector<int> starts;
  const std::vector<char> all = gather_bytes(mine, &starts);
  std::vector<std::size_t> at(starts.begin(), starts.end() - 1);
  for (int t = 0; t < count; ++t) {
    const std::size_t from = at[owners[t]];
    (*texts)[t].assign(all.data() + from, static_cast<std::size_t>(lengths[t]));
    at[owners[t]] += static_cast<std::size_t>(lengths[t]);
  }
}

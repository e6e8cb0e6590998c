/*
 * Joins buffers of differing length by exchanging their sizes first, then the bytes; all processes
 * must call it together.
 */
#include "tools/mpi_gather.h"

#include <mpi.h>

std::vector<char> gather_bytes(const std::vector<char>& mine, std::vector<int>* starts) {
  int processes = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &processes);
  const int size = static_cast<int>(mine.size());
  std::vector<int> sizes(static_cast<std::size_t>(processes));
  MPI_Allgather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, MPI_COMM_WORLD);
  starts->assign(static_cast<std::size_t>(processes) + 1, 0);
  // Sizes 3, 0, 2 give starts 0, 3, 3, 5; the total must fit an int.
  for (int p = 0; p < processes; ++p) (*starts)[p + 1] = (*starts)[p] + sizes[p];
  std::vector<char> all(static_cast<std::size_t>(starts->back()));
  MPI_Allgatherv(mine.data(), size, MPI_CHAR, all.data(), sizes.data(), starts->data(), MPI_CHAR,
                 MPI_COMM_WORLD);
  return all;
}

// The bytes each process of an MPI run receives, by call, counted through the
// MPI profiling interface: built as a shared library and preloaded
// (LD_PRELOAD) into every rank, it changes nothing in the program it watches.
// At MPI_Finalize each rank writes $KELP_MPI_COUNTS.<rank>, one line per
// call kind: "<call> <calls> <bytes received> <messages received>".
//
// Bytes received, not sent: what a process sends depends on the library's
// algorithm for a collective (a broadcast's tree), what it receives does not,
// and the sum over the processes is the bytes on the wire either way.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum kind { send_recv, bcast, allgatherv, allgather, alltoallv, alltoall, allreduce, kinds };
const char* const names[kinds] = {"recv",      "bcast",    "allgatherv", "allgather",
                                  "alltoallv", "alltoall", "allreduce"};

struct tally {
  long long calls = 0;
  long long bytes = 0;
  long long messages = 0;
};
tally tallies[kinds];

long long size_of(MPI_Datatype type) {
  int size = 0;
  PMPI_Type_size(type, &size);
  return size;
}

void count(kind k, long long bytes, long long messages) {
  ++tallies[k].calls;
  tallies[k].bytes += bytes;
  tallies[k].messages += messages;
}

int rank_and_size(int* size) {
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  PMPI_Comm_size(MPI_COMM_WORLD, size);
  return rank;
}

// A call that brings this rank counts[r] values of type from each other rank r.
void count_from_each(kind k, const int* counts, MPI_Datatype type) {
  int size = 0;
  const int rank = rank_and_size(&size);
  long long values = 0;
  for (int r = 0; r < size; ++r)
    if (r != rank) values += counts[r];
  count(k, values * size_of(type), size - 1);
}

// A call that brings this rank count values of type from each other rank.
void count_from_each(kind k, int count_each, MPI_Datatype type) {
  int size = 0;
  rank_and_size(&size);
  count(k, static_cast<long long>(size - 1) * count_each * size_of(type), size - 1);
}

}  // namespace

extern "C" {

int MPI_Recv(void* buffer, int n, MPI_Datatype type, int source, int tag, MPI_Comm comm,
             MPI_Status* status) {
  count(send_recv, n * size_of(type), 1);
  return PMPI_Recv(buffer, n, type, source, tag, comm, status);
}

int MPI_Bcast(void* buffer, int n, MPI_Datatype type, int root, MPI_Comm comm) {
  int size = 0;
  const int rank = rank_and_size(&size);
  const bool receives = rank != root;
  count(bcast, receives ? n * size_of(type) : 0, receives ? 1 : 0);
  return PMPI_Bcast(buffer, n, type, root, comm);
}

int MPI_Allgatherv(const void* sent, int sent_count, MPI_Datatype sent_type, void* received,
                   const int* counts, const int* places, MPI_Datatype type, MPI_Comm comm) {
  count_from_each(allgatherv, counts, type);
  return PMPI_Allgatherv(sent, sent_count, sent_type, received, counts, places, type, comm);
}

int MPI_Allgather(const void* sent, int sent_count, MPI_Datatype sent_type, void* received,
                  int received_count, MPI_Datatype type, MPI_Comm comm) {
  count_from_each(allgather, received_count, type);
  return PMPI_Allgather(sent, sent_count, sent_type, received, received_count, type, comm);
}

int MPI_Alltoallv(const void* sent, const int* sent_counts, const int* sent_places,
                  MPI_Datatype sent_type, void* received, const int* counts, const int* places,
                  MPI_Datatype type, MPI_Comm comm) {
  count_from_each(alltoallv, counts, type);
  return PMPI_Alltoallv(sent, sent_counts, sent_places, sent_type, received, counts, places, type,
                        comm);
}

int MPI_Alltoall(const void* sent, int sent_count, MPI_Datatype sent_type, void* received,
                 int received_count, MPI_Datatype type, MPI_Comm comm) {
  count_from_each(alltoall, received_count, type);
  return PMPI_Alltoall(sent, sent_count, sent_type, received, received_count, type, comm);
}

// As a reduce-and-broadcast: each process receives the result once.
int MPI_Allreduce(const void* sent, void* received, int n, MPI_Datatype type, MPI_Op op,
                  MPI_Comm comm) {
  int size = 0;
  rank_and_size(&size);
  count(allreduce, n * size_of(type), size > 1 ? 1 : 0);
  return PMPI_Allreduce(sent, received, n, type, op, comm);
}

int MPI_Finalize() {
  const char* stem = std::getenv("KELP_MPI_COUNTS");
  if (stem != nullptr) {
    int size = 0;
    const std::string path = std::string(stem) + "." + std::to_string(rank_and_size(&size));
    // Written beside and renamed, so that a reader never sees half a file.
    const std::string partial = path + ".partial";
    if (std::FILE* out = std::fopen(partial.c_str(), "w")) {
      for (int k = 0; k < kinds; ++k)
        std::fprintf(out, "%s %lld %lld %lld\n", names[k], tallies[k].calls, tallies[k].bytes,
                     tallies[k].messages);
      if (std::fclose(out) == 0) std::rename(partial.c_str(), path.c_str());
    }
  }
  return PMPI_Finalize();
}

}  // extern "C"

// Refusing dense arrays the machine cannot hold.
//
// WHY. A feature count comes from the data: a 15-byte file with the index
// 2147483647 asks for weight and work vectors of 2^31 doubles each. Under
// memory overcommit the allocation succeeds, the pages are touched one by
// one, and the kernel's out-of-memory killer ends the process - inside
// MATLAB or Octave, the user's whole session. So every caller that is about to
// allocate dense arrays sized by such a count asks require_memory first, and
// the call ends with a message instead.
//
// THRESHOLD. A request is refused when the dense arrays alone need more than
// the machine's physical memory (sysconf: physical pages x page size). Such a
// call cannot finish without the arrays being paged out, and without swap it
// is killed; nothing smaller is refused, since the sizes of the rest (the data,
// other processes, swap) are not known here and a run that fits must keep
// working. A cgroup limit below the physical memory is not consulted.
//
// FAILURE. allocation_refused derives from std::bad_alloc, so every path that
// already handles a failed allocation (releasing what it holds) handles a
// refusal too; the front ends catch it first to print its message.
#pragma once

#include <cstdint>
#include <new>
#include <string>

struct sample_set;

class allocation_refused : public std::bad_alloc {
 public:
  explicit allocation_refused(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Bytes of physical memory the checks compare with; 0 when the system does
// not say (then nothing is refused).
std::uint64_t physical_memory_bytes();

// Throws allocation_refused when bytes exceeds physical_memory_bytes(), with
// the message "<what> need <size>, more than the <size> of physical memory",
// sizes in GiB (MiB below 1 GiB). what names the arrays and the count that sizes them, e.g.
// "the weight and work vectors of 2147483647 features".
void require_memory(double bytes, const std::string& what);

// The same test without throwing: "" when the arrays fit, else the message.
std::string memory_refusal(double bytes, const std::string& what);

// The dense arrays a training run allocates for feature_count features (bias
// column included) and nr_class classes (0 for a regression type), in bytes: the weight
// matrix, and for each of the problems_at_once two-class problems solved at
// the same time the one-versus-rest column buffer and the trust-region
// solver's work vectors (types 0, 2, 5, 6, 9), with block_vectors more of them
// for the parallel mode's row-block sums (solvers/row_blocks.h). The dual and
// Crammer-Singer solvers allocate per sample, not per feature; the sample set
// already exists.
double training_dense_bytes(int feature_count, int nr_class, int solver_type,
                            int problems_at_once = 1, int block_vectors = 0);

// The samples by feature that a training of the L1 types builds beside its
// vectors (solvers/column_view.h): its bytes, counted from samples' entries,
// and the words a refusal adds for it. Nothing for the other types.
struct column_view_memory {
  double bytes = 0;
  std::string named;  // " and the samples by feature (120000 entries)", or ""
};
column_view_memory training_column_view(const sample_set* samples, int solver_type);

// The most of `wanted` tasks that can run at once when each needs task_bytes
// and held_bytes stay allocated meanwhile: the largest k <= wanted with
// held_bytes + k task_bytes within the physical memory; 0 when not even one
// fits, wanted when the physical memory is unknown.
int tasks_that_fit(int wanted, double held_bytes, double task_bytes);

// The physical memory in the text of the refusals ("23.5 GiB").
std::string physical_memory_text();

// Replaces the physical memory the checks see while it lives (tests only).
class scoped_physical_memory {
 public:
  explicit scoped_physical_memory(std::uint64_t bytes);
  ~scoped_physical_memory();
  scoped_physical_memory(const scoped_physical_memory&) = delete;
  scoped_physical_memory& operator=(const scoped_physical_memory&) = delete;

 private:
  std::uint64_t previous_;
  bool previous_set_;
};

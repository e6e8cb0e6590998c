/*
 * Estimates how many bytes a training run's dense arrays take and compares such sizes with the
 * machine's physical memory. The checks share one reading of that memory, physical_memory_bytes,
 * so a replacement set by scoped_physical_memory reaches the refusals, the task count and the
 * message texts alike. An unknown size, 0, lets a request through in both the refusal and the task
 * count.
 */
#include "core/memory_check.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "solvers/column_view.h"
#include "solvers/records.h"

namespace {

// Atomic because worker threads of a parallel run read it.
std::atomic<bool> replaced{false};
// Kept apart from the flag because 0 is a usable replacement: it makes the checks behave as if the
// system gave no size.
std::atomic<std::uint64_t> replacement{0};

std::string readable_size(double bytes) {
  const double mib = 1024.0 * 1024.0, gib = 1024.0 * mib;
  char text[64];
  if (bytes >= gib)
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / gib);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / mib);
  return text;
}

}  // namespace

std::uint64_t physical_memory_bytes() {
  if (replaced) return replacement;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, which the unsigned casts below would turn into an enormous
  // memory.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::string memory_refusal(double bytes, const std::string& what) {
  const std::uint64_t physical = physical_memory_bytes();
  // A request of exactly the physical size passes, and so does a NaN, since the comparison is
  // negated.
  if (physical == 0 || !(bytes > static_cast<double>(physical))) return "";
  return what + " need " + readable_size(bytes) + ", more than the " +
         readable_size(static_cast<double>(physical)) + " of physical memory";
}

void require_memory(double bytes, const std::string& what) {
  std::string refusal = memory_refusal(bytes, what);
  if (!refusal.empty()) throw allocation_refused(refusal);
}

double training_dense_bytes(int feature_count, int nr_class, int solver_type, int problems_at_once,
                            int block_vectors) {
  // Counted in vectors of feature_count doubles, and in floating point, so that 2147483647
  // features cannot overflow the product at the end.
  double per_problem = 0;
  const solver_kind_info* kind = find_solver_kind(solver_type);
  // A regression problem's solver writes the model's one column itself.
  const bool one_versus_rest =
      nr_class != 2 && (kind == nullptr || kind->shape == problem_shape::one_against_rest);
  if (one_versus_rest) per_problem += 1;  // the column a problem fills before it is copied
  if (kind != nullptr) per_problem += kind->work_vectors;
  if (is_primal_type(solver_type)) per_problem += block_vectors;
  const double vectors = weight_columns(nr_class, solver_type) + problems_at_once * per_problem;
  return vectors * feature_count * sizeof(double);
}

column_view_memory training_column_view(const sample_set* samples, int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  column_view_memory view;
  if (kind == nullptr || kind->family != solver_family::l1_coordinate_descent) return view;
  std::uint64_t entries = 0;
  // A row has no stored length; its entries are walked up to the one with index -1.
  for (int i = 0; i < samples->count; ++i)
    for (const feature_entry* e = samples->rows[i]; e->index != -1; ++e) ++entries;
  view.bytes = static_cast<double>(column_view_bytes(entries, samples->feature_count));
  view.named = " and the samples by feature (" + std::to_string(entries) + " entries)";
  return view;
}

int tasks_that_fit(int wanted, double held_bytes, double task_bytes) {
  const std::uint64_t physical = physical_memory_bytes();
  if (physical == 0 || wanted <= 0) return wanted;
  // Signed arithmetic on purpose: held_bytes may exceed the physical memory, and the negative room
  // then gives 0 tasks instead of wrapping round.
  const double room = static_cast<double>(physical) - held_bytes;
  if (task_bytes <= 0) return room >= 0 ? wanted : 0;
  const double fit = std::floor(room / task_bytes);
  // The minimum is taken before the cast, as a tiny task_bytes can give a fit beyond int. With 10
  // GiB of memory, 4 held and 2.5 per task, 6 / 2.5 = 2.4 gives 2 tasks.
  return fit < 1 ? 0 : static_cast<int>(std::min<double>(wanted, fit));
}

std::string physical_memory_text() {
  return readable_size(static_cast<double>(physical_memory_bytes()));
}

scoped_physical_memory::scoped_physical_memory(std::uint64_t bytes)
    : previous_(replacement.load()), previous_set_(replaced.load()) {
  // The size goes in before the flag, so a thread that sees the flag newly set does not read the
  // old size.
  replacement = bytes;
  replaced = true;
}

scoped_physical_memory::~scoped_physical_memory() {
  // Putting back both the size and the flag lets scopes nest.
  replacement = previous_;
  replaced = previous_set_;
}

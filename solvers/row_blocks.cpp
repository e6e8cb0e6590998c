#include "solvers/row_blocks.h"

#include <algorithm>
#include <cstdint>

#include "solvers/sparse_rows.h"

namespace {

constexpr int most_blocks = 64;
constexpr int fewest_rows_per_block = 16;
constexpr int partial_work_share = 8;  // partial vectors at most 1/8 of a product's work

std::int64_t nonzeros(const sample_set& set) {
  std::int64_t total = 0;
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* entry = set.rows[i]; entry->index != -1; ++entry) ++total;
  return total;
}

}  // namespace

int row_block_count(const sample_set& set) {
  if (set.count <= 0 || set.feature_count <= 0) return 1;
  std::int64_t blocks = std::min<std::int64_t>(most_blocks, set.count / fewest_rows_per_block);
  blocks = std::min<std::int64_t>(
      blocks, nonzeros(set) / (static_cast<std::int64_t>(partial_work_share) * set.feature_count));
  return static_cast<int>(std::max<std::int64_t>(1, blocks));
}

row_blocks::row_blocks(const sample_set* set, row_block_executor* executor)
    : set_(set),
      executor_(executor),
      block_count_(executor != nullptr ? row_block_count(*set) : 1),
      reduction_(block_count_, set->feature_count, executor) {}

int row_blocks::begin(int block) const {
  return static_cast<int>(static_cast<std::int64_t>(block) * set_->count / block_count_);
}

void row_blocks::times(const double* v, double* out, const int* flags) const {
  auto rows_of = [&](int first, int end) {
    for (int i = first; i < end; ++i)
      if (flags == nullptr || flags[i] != 0) out[i] = row_dot(set_->rows[i], v);
  };
  if (serial()) return rows_of(0, set_->count);
  for_each_block([&](int b) { rows_of(begin(b), begin(b + 1)); });
}

void row_blocks::transpose_times(const double* v, double* out, const int* flags) {
  if (serial()) {
    std::fill(out, out + set_->feature_count, 0.0);
    return scatter_all(v, out, flags);
  }
  reduction_.add_vectors(
      [&](int b, double* target) {
        for (int i = begin(b); i < begin(b + 1); ++i)
          if (flags == nullptr || flags[i] != 0) add_scaled_row(set_->rows[i], v[i], target);
      },
      out);
}

void row_blocks::scatter_all(const double* v, double* out, const int* flags) const {
  for (int i = 0; i < set_->count; ++i)
    if (flags == nullptr || flags[i] != 0) add_scaled_row(set_->rows[i], v[i], out);
}

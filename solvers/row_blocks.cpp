#include "solvers/row_blocks.h"

#include <algorithm>
#include <cstdint>

#include "solvers/sparse_rows.h"

namespace {

constexpr int most_blocks = 64;
constexpr int fewest_rows_per_block = 16;
constexpr int partial_work_share = 8;  // partial vectors at most 1/8 of a product's work

std::int64_t nonzeros(const sample_set& set, int first, int end) {
  std::int64_t total = 0;
  for (int i = first; i < end; ++i)
    for (const feature_entry* entry = set.rows[i]; entry->index != -1; ++entry) ++total;
  return total;
}

// The set's non-zeros, in chunks of rows on counting when it is given: on the
// peers' large set one count is a pass over 800 MB, and a parallel solve
// would otherwise begin with it on one thread. The chunks' counts are whole
// numbers, so their sum does not depend on how they ran.
std::int64_t nonzeros(const sample_set& set, row_block_executor* counting) {
  if (counting == nullptr || !counting->concurrent()) return nonzeros(set, 0, set.count);
  constexpr int chunks = most_blocks;
  std::int64_t counts[chunks];
  auto count_chunk = [&](int c) {
    counts[c] = nonzeros(set, static_cast<int>(static_cast<std::int64_t>(c) * set.count / chunks),
                         static_cast<int>(static_cast<std::int64_t>(c + 1) * set.count / chunks));
  };
  run_blocks(counting, chunks, count_chunk);
  std::int64_t total = 0;
  for (std::int64_t count : counts) total += count;
  return total;
}

}  // namespace

int row_block_rule(int count, int feature_count, std::int64_t nonzeros) {
  if (count <= 0 || feature_count <= 0) return 1;
  std::int64_t blocks = std::min<std::int64_t>(most_blocks, count / fewest_rows_per_block);
  blocks = std::min<std::int64_t>(
      blocks, nonzeros / (static_cast<std::int64_t>(partial_work_share) * feature_count));
  return static_cast<int>(std::max<std::int64_t>(1, blocks));
}

int row_block_count(const sample_set& set, row_block_executor* counting) {
  if (set.count <= 0 || set.feature_count <= 0) return 1;
  block_distribution* distribution = counting != nullptr ? counting->distribution() : nullptr;
  if (distribution != nullptr) {
    // Each process holds only its blocks' rows, the others' are null: it
    // counts its own, and the processes' counts add up to the set's.
    std::int64_t held = 0;
    for (int i = 0; i < set.count; ++i)
      if (set.rows[i] != nullptr) held += nonzeros(set, i, i + 1);
    return row_block_rule(set.count, set.feature_count, distribution->total(held));
  }
  return row_block_rule(set.count, set.feature_count, nonzeros(set, counting));
}

int row_block_bound(const sample_set& set) {
  return static_cast<int>(std::max<std::int64_t>(
      1, std::min<std::int64_t>(most_blocks, set.count / fewest_rows_per_block)));
}

row_blocks::row_blocks(const sample_set* set, row_block_executor* executor)
    : set_(set),
      executor_(executor),
      block_count_(executor != nullptr ? row_block_count(*set, executor) : 1),
      end_local_(block_count_),
      reduction_(block_count_, set->feature_count, executor) {
  if (executor != nullptr && executor->distribution() != nullptr)
    executor->distribution()->local_blocks(block_count_, &first_local_, &end_local_);
}

int row_blocks::begin(int block) const { return row_block_begin(block, block_count_, set_->count); }

void row_blocks::times(const double* v, double* out, const int* flags) const {
  if (serial()) {
    for (int i = 0; i < set_->count; ++i)
      if (flags == nullptr || flags[i] != 0) out[i] = row_dot(set_->rows[i], v);
    return;
  }
  for_each_block([&](int b) {
    visit_block(b, flags, [&](int i, const feature_entry* row) {
      std::ptrdiff_t length = 0;
      out[i] = counted_dot(row, v, &length);
      return length;
    });
  });
}

void row_blocks::transpose_times(const double* v, double* out, const int* flags) {
  if (serial()) {
    std::fill(out, out + set_->feature_count, 0.0);
    return scatter_all(v, out, flags);
  }
  reduction_.add_vectors(
      [&](int b, double* target) {
        visit_block(b, flags, [&](int i, const feature_entry* row) {
          const double scale = v[i];
          const feature_entry* entry = row;
          for (; entry->index != -1; ++entry) target[entry->index - 1] += scale * entry->value;
          return entry - row;
        });
      },
      out);
}

void row_blocks::scatter_all(const double* v, double* out, const int* flags) const {
  for (int i = 0; i < set_->count; ++i)
    if (flags == nullptr || flags[i] != 0) add_scaled_row(set_->rows[i], v[i], out);
}

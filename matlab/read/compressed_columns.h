// The rows of a sample_set laid out as the compressed columns of an l-by-width
// sparse matrix (jc: width + 1 column starts; ir, pr: the row indices and
// values), on a task pool (solvers/task_pool.h). Only entries with a non-zero
// value and an index up to width are kept; jc[width] is their number, and ir
// and pr must hold it.
//
// The result does not depend on the thread count: the rows are cut into
// ranges, one per thread; each thread counts its range's entries per column,
// the counts give every (range, column) pair its first slot, and each thread
// then places its range's entries from those slots. The slots of a column
// follow the ranges in order and each range places its rows in order, so the
// row indices ascend within each column, exactly as one pass over the rows in
// order places them.
//
// Memory: one count per column and thread, so the threads are fewer when the
// width outweighs the data (no more counts than four per stored entry), and
// one range is made in jc itself, with nothing of the width's size besides.
// Threads only write into the arrays given, never call the host.
#pragma once

#include <cstddef>
#include <vector>

#include "solvers/interrupt.h"
#include "solvers/records.h"
#include "solvers/task_pool.h"

inline bool kept_entry(const feature_entry* e, std::size_t width) {
  return e->value != 0 && static_cast<std::size_t>(e->index) <= width;
}

// One pass to count, one to place, with jc itself as the counter: nothing of
// the width's size besides jc.
template <class Index>
void fill_compressed_columns_serially(const sample_set& set, std::size_t width, Index* jc,
                                      Index* ir, double* pr) {
  // jc[j] first counts column j's entries, then holds its start, then its next
  // free slot, which ends as the next column's start: shifted by one, that is jc.
  for (std::size_t j = 0; j <= width; ++j) jc[j] = 0;
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
      if (kept_entry(e, width)) ++jc[e->index - 1];
  Index start = 0;
  for (std::size_t j = 0; j < width; ++j) {
    const Index count = jc[j];
    jc[j] = start;
    start += count;
  }
  jc[width] = start;
  for (int i = 0; i < set.count; ++i) {
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
      if (!kept_entry(e, width)) continue;
      const Index at = jc[e->index - 1]++;
      ir[at] = static_cast<Index>(i);
      pr[at] = e->value;
    }
  }
  for (std::size_t j = width; j > 0; --j) jc[j] = jc[j - 1];
  jc[0] = 0;
}

// entries_per_range: the fewest entries worth a thread of their own (some
// 10^5: below, starting the thread costs more than it saves).
template <class Index>
void fill_compressed_columns(const sample_set& set, std::size_t width, std::size_t stored,
                             int nr_thread, Index* jc, Index* ir, double* pr,
                             std::size_t entries_per_range = 100000) {
  const std::size_t rows = static_cast<std::size_t>(set.count);
  std::size_t ranges = nr_thread > 1 ? static_cast<std::size_t>(nr_thread) : 1;
  if (ranges > stored / entries_per_range + 1) ranges = stored / entries_per_range + 1;
  if (width > 0 && ranges > 4 * stored / width) ranges = 4 * stored / width;
  if (ranges > rows) ranges = rows;
  if (ranges <= 1) {
    fill_compressed_columns_serially(set, width, jc, ir, pr);
    return;
  }

  std::vector<std::size_t> first_row(ranges + 1);
  for (std::size_t t = 0; t <= ranges; ++t) first_row[t] = rows * t / ranges;
  // slot[t][j]: range t's count of column j, then its next free slot there.
  std::vector<std::vector<Index>> slot(ranges, std::vector<Index>(width, 0));

  // One pool for both passes, under a root context: the fill never polled,
  // and it prints and draws nothing.
  const solve_context unpolled;
  task_pool pool(unpolled, static_cast<int>(ranges));
  auto on_ranges = [&](auto&& work) {
    pool.run(static_cast<int>(ranges),
             [&](int t, const solve_context&) { work(static_cast<std::size_t>(t)); });
  };

  on_ranges([&](std::size_t t) {
    Index* count = slot[t].data();
    for (std::size_t i = first_row[t]; i < first_row[t + 1]; ++i)
      for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
        if (kept_entry(e, width)) ++count[e->index - 1];
  });
  Index start = 0;
  for (std::size_t j = 0; j < width; ++j) {
    jc[j] = start;
    for (std::size_t t = 0; t < ranges; ++t) {
      const Index count = slot[t][j];
      slot[t][j] = start;
      start += count;
    }
  }
  jc[width] = start;
  on_ranges([&](std::size_t t) {
    Index* next = slot[t].data();
    for (std::size_t i = first_row[t]; i < first_row[t + 1]; ++i) {
      for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) {
        if (!kept_entry(e, width)) continue;
        const Index at = next[e->index - 1]++;
        ir[at] = static_cast<Index>(i);
        pr[at] = e->value;
      }
    }
  });
}

// What a call of the core takes from its caller besides its data: where its
// text goes, where its random numbers come from, whether the user asked it to
// stop, and, inside a parallel run, its place in the run. One value passed
// down the calls, so that two calls on two threads never share any of it.
//
// THE ROOT. A default-made context is what a front end starts a call with:
// the process's streams, std::rand, no interrupt poll, not a pool's worker,
// no enclosing task. A front end changes the fields it has its own of (the
// host's print function or -q's quiet sink, the host's or SIGINT's poll).
//
// CHILDREN. A task pool (task_pool.h) runs each task under a child of the
// caller's context: a text buffer of its own, the relay of the caller's
// interrupt, the worker flag and its share of the threads; a task's own
// generator (core/task_random.h) makes a child with that generator and the
// task's seed.
//
// DRAWS. shuffle_prefix(order, count) is the Fisher-Yates shuffle
//
//   for k = 0, 1, ..., count - 1:  j = k + draw() % (count - k);  swap(order[k], order[j])
//
// It draws exactly count numbers, one per position in increasing k, and
// permutes order[0 .. count-1] in place, starting from whatever order it finds
// there (a pass reshuffles the order the previous pass left, it never resets
// it). Everything that replays a seeded run relies on this order of draws; it
// is the one place it is defined.
#pragma once

#include <cstdint>

#include "solvers/interrupt.h"
#include "solvers/progress.h"
#include "solvers/sparse_rows.h"

struct solve_context {
  progress_sink sink = standard_streams_sink();
  random_source random = standard_random_source();
  interrupt_poll poll{nullptr, nullptr};
  // Whether the call runs as a task on a pool's worker thread, and then the
  // threads a pool made in it may have: its share of its pool's threads.
  bool worker = false;
  int thread_budget = 0;
  // The seed of the innermost task generator the call runs under; 0: none.
  std::uint32_t task_seed = 0;

  // printf-style text to the sink on the given channel.
  void emit(text_channel channel, const char* format, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  // Flushes standard output when the sink is the standard one, so that the
  // solvers' progress marks appear as they are made.
  void flush() const;

  bool interrupt_requested() const {
    return poll.requested != nullptr && poll.requested(poll.context);
  }
  void throw_if_interrupted() const {
    if (interrupt_requested()) throw interrupted_error();
  }

  // One number from the random source.
  int draw() const { return random.draw(random.context); }
  // The Fisher-Yates prefix shuffle above.
  void shuffle_prefix(int* order, int count) const;

  // The threads a pool made under this context with nr_thread would share
  // out: nr_thread, or on a worker its share of its pool's threads.
  int pool_threads(int nr_thread) const;
};

// Solve contexts for the tests: a root context with a poll or a sink of the
// test's own, and a request run under one.
#pragma once

#include "core/training.h"
#include "solvers/solve_context.h"

template <bool (*poll)()>
solve_context polled_context() {
  solve_context context;
  context.poll = plain_interrupt_poll<poll>();
  return context;
}

inline solve_context context_with_sink(progress_sink sink) {
  solve_context context;
  context.sink = sink;
  return context;
}

inline training_request under(const solve_context& context, training_request request) {
  request.context = &context;
  return request;
}

/*
 * Builds a default solve_context, then replaces its text sink and interrupt poll with the host's.
 */
#include "matlab/host_context.h"

#include "matlab/host_interrupt.h"
#include "matlab/host_text.h"

solve_context host_context(bool quiet) {
  solve_context context;
  context.sink = host_text_sink(quiet);
  context.poll = plain_interrupt_poll<host_interrupt_pending>();
  return context;
}

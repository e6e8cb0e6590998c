// Ending a long call early at the user's request (Ctrl-C in the host, SIGINT
// in the tools).
//
// The core cannot see the host: the front end hands it a poll, a function that
// says whether the user asked to stop, in the call's solve context
// (solve_context.h), and the solvers call throw_if_interrupted between
// iterations and passes, never per sample, so a poll costs nothing
// measurable: the dual solver and Crammer-Singer once a pass, the
// trust-region solver once a Newton iteration and once a conjugate gradient
// step (each a Hessian product, a pass over the data). An interrupted call
// unwinds as interrupted_error, freeing what it holds on the way, and the
// front end's exception boundary turns it into its "interrupted" message.
//
// A context without a poll is never interrupted. A host's poll may only be
// called on the host's thread, so a parallel run relays: its tasks' contexts
// poll an atomic flag of the pool's (relayed_interrupt below), and the
// waiting host thread calls the host's poll now and then and raises the flag.
#pragma once

#include <atomic>
#include <exception>

struct interrupted_error : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
};

struct interrupt_poll {
  // Whether the user asked to stop; nullptr: never.
  bool (*requested)(void* context);
  void* context;
};

// A poll of a plain function that takes no context (a host's, SIGINT's).
template <bool (*poll)()>
interrupt_poll plain_interrupt_poll() {
  return {[](void*) { return poll(); }, nullptr};
}

// The relay's poll: reads *flag (relaxed loads are enough: the flag only
// ever goes from false to true, and a late read costs one more pass).
interrupt_poll relayed_interrupt(const std::atomic<bool>* flag);

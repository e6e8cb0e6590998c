// Ending a long call early at the user's request (Ctrl-C in the host, SIGINT
// in the tools).
//
// The core cannot see the host: the front end hands it a poll, a function that
// says whether the user asked to stop, and the solvers call
// throw_if_interrupted between iterations and passes, never per sample, so a
// poll costs nothing measurable: the dual solver and Crammer-Singer once a
// pass, the trust-region solver once a Newton iteration and once a conjugate
// gradient step (each a Hessian product, a pass over the data). An interrupted
// call unwinds as interrupted_error, freeing what it holds on the way, and the
// front end's exception boundary turns it into its "interrupted" message.
//
// The poll is per thread, like the progress sink: a thread that set none is
// never interrupted. A host's poll may only be called on the host's thread, so
// a parallel run relays: the worker threads install a poll of their own that
// reads an atomic flag (interrupt_flag_poll below), and the waiting host
// thread calls interrupt_requested now and then and raises the flag.
#pragma once

#include <atomic>
#include <exception>

struct interrupted_error : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
};

// Sets the calling thread's poll; nullptr means never interrupted.
void set_interrupt_poll(bool (*poll)());

// The calling thread's poll, or nullptr.
bool (*current_interrupt_poll())();

// Whether the calling thread's poll reports a request (false without a poll).
bool interrupt_requested();

// Throws interrupted_error when interrupt_requested().
void throw_if_interrupted();

// Sets the calling thread's poll for its lifetime, then restores the previous one.
class scoped_interrupt_poll {
 public:
  explicit scoped_interrupt_poll(bool (*poll)());
  ~scoped_interrupt_poll();
  scoped_interrupt_poll(const scoped_interrupt_poll&) = delete;
  scoped_interrupt_poll& operator=(const scoped_interrupt_poll&) = delete;

 private:
  bool (*previous_)();
};

// The relay for threads that must not call the host's poll: while it lives,
// the calling thread's poll reads flag (relaxed loads are enough: the flag
// only ever goes from false to true, and a late read costs one more pass).
// The thread that owns the host's poll raises the flag with
// flag.store(true) when interrupt_requested() says so.
class interrupt_flag_poll {
 public:
  explicit interrupt_flag_poll(const std::atomic<bool>* flag);
  ~interrupt_flag_poll();
  interrupt_flag_poll(const interrupt_flag_poll&) = delete;
  interrupt_flag_poll& operator=(const interrupt_flag_poll&) = delete;

 private:
  bool (*previous_poll_)();
  const std::atomic<bool>* previous_flag_;
};

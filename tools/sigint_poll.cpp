#include "tools/sigint_poll.h"

namespace {

volatile std::sig_atomic_t sigint_seen = 0;

extern "C" void note_sigint(int) { sigint_seen = 1; }

bool sigint_pending() { return sigint_seen != 0; }

}  // namespace

void install_sigint_poll() {
  struct sigaction action {};
  action.sa_handler = note_sigint;
  sigemptyset(&action.sa_mask);
  // The handler runs once; a second Ctrl-C gets the default action (the end
  // of the process), for a phase that does not poll. A read or write under
  // way resumes rather than fail with EINTR.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

solve_context sigint_context() {
  solve_context context;
  context.poll = plain_interrupt_poll<sigint_pending>();
  return context;
}

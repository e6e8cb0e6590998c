#include "matlab/host_interrupt.h"

#include "mex.h"

#if defined(HAVE_OCTAVE)  // defined by Octave's mex.h

#include <csignal>

#include "quit.h"

bool host_interrupt_pending() {
  // Raised by Octave's signal handling, perhaps on another thread: read afresh.
  return *static_cast<volatile sig_atomic_t*>(&octave_interrupt_state) > 0;
}

#elif defined(MATLAB_MEX_FILE)

// Not in MATLAB's published headers, but long the usual way for a MEX file to
// see Ctrl-C; it lives in libut.
extern "C" bool utIsInterruptPending(void);

bool host_interrupt_pending() { return utIsInterruptPending(); }

#else

bool host_interrupt_pending() { return false; }

#endif

// The host's pending interrupt (Ctrl-C) as the core's interrupt poll
// (solvers/interrupt.h), for the duration of a module call.
//
// Octave: its octave_interrupt_state, which its own signal handling raises on
// SIGINT. MATLAB (a build by MATLAB's mex, which defines MATLAB_MEX_FILE; the
// Octave build does not): utIsInterruptPending from MATLAB's libut, so that
// build links -lut. Any other host (the test stand-in) is never interrupted.
//
// The state is only read, never cleared: once the module has returned its
// empty results, the host handles the interrupt as its own (Octave abandons
// the statement and returns to the prompt), so a script stops on Ctrl-C inside
// train as it does anywhere else. Only the host's thread may read it; a
// parallel run relays it to its tasks (solvers/task_pool.h).
#pragma once

bool host_interrupt_pending();

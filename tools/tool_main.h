// The one exception boundary of the command-line tools: what a failure that
// escapes a tool's run prints, and the exit status it gives.
#pragma once

// Installs the SIGINT poll (tools/sigint_poll.h), calls run(argc, argv) and
// returns its status. An interruption prints "Error: interrupted" and gives
// interrupted_status; a refused allocation its own message, any other failed
// allocation "Error: out of memory", a solve that overflowed (non_finite_error,
// solvers/non_finite.h) "Error: " and its reason, all exit status 1; all on
// standard error.
int run_guarded(int (*run)(int argc, char** argv), int argc, char** argv);

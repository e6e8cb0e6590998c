// Ctrl-C for the command-line tools. SIGINT raises a flag that the poll of
// the tools' root contexts reads (solvers/interrupt.h), so a run ends at its solver's
// next pass or iteration with interrupted_error: main then prints
// "Error: interrupted" on standard error and exits with interrupted_status,
// its files closed and nothing half-written left open. A phase that does not
// poll (reading the data file) runs on to its end first; a second SIGINT
// during it ends the process at once, by the signal's default action.
#pragma once

#include <csignal>

#include "solvers/solve_context.h"

// What a shell reports for a program that Ctrl-C ended: 128 + SIGINT.
constexpr int interrupted_status = 128 + SIGINT;

// Installs the handler; call once, first thing in main.
void install_sigint_poll();

// A root context that polls for the SIGINT the handler saw.
solve_context sigint_context();

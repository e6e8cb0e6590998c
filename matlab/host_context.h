// The root context of a module call (solvers/solve_context.h): the core's
// text through the host (host_text.h; quiet: -q), Ctrl-C through the host's
// pending interrupt (host_interrupt.h), std::rand's draws.
#pragma once

#include "solvers/solve_context.h"

solve_context host_context(bool quiet);

// The core's text during a module call: what the front end's user must see,
// in the host's command window, where evalc captures it.
//
// The core's warnings and errors and a run's result lines (the cost search's
// line per cost) go through mexPrintf; the solvers' progress stays on the
// process's standard output, as the core prints it everywhere. With quiet
// (-q) the progress and the result lines are dropped and the warnings stay.
//
// Only the host's thread may call mexPrintf: the sink is the root of a call's
// context (matlab/host_context.h), and a parallel run's tasks collect their
// text for the calling thread to replay (solvers/task_pool.h), so no worker
// ever reaches the host.
#pragma once

#include "solvers/progress.h"

progress_sink host_text_sink(bool quiet);

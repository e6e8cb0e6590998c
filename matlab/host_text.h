// The core's text during a module call: what the front end's user must see,
// in the host's command window, where evalc captures it.
//
// The core's warnings and errors and a run's result lines (the cost search's
// line per cost) go through mexPrintf; the solvers' progress stays on the
// process's standard output, as the core prints it everywhere. With quiet
// (-q) the progress and the result lines are dropped and the warnings stay.
//
// Only the host's thread may call mexPrintf: the sink is set on it, and a
// parallel run's workers collect their text for the calling thread to replay
// (solvers/task_pool.h), so no worker ever reaches the host.
#pragma once

#include "solvers/progress.h"

progress_sink host_text_sink(bool quiet);

// The host sink for the calling thread while it lives.
class scoped_host_text {
 public:
  explicit scoped_host_text(bool quiet) : guard_(host_text_sink(quiet)) {}

 private:
  scoped_progress_sink guard_;
};

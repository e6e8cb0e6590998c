// What a task prints while it runs, kept to be printed later in task order:
// by a task pool once the task and all before it have ended
// (solvers/task_pool.h), or by processes that ran different tasks, in a form
// that travels between them (core/task_distribution.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "solvers/progress.h"
#include "solvers/solve_context.h"

struct task_text {
  // Channel by channel in the order written.
  std::vector<std::pair<text_channel, std::string>> pieces;

  // A sink that appends to this text.
  progress_sink sink();
  // Writes the text on caller's sink, flushes it and empties the text.
  void replay(const solve_context& caller);
  // The text as bytes, and back.
  std::string encoded() const;
  static task_text decoded(const std::string& bytes);
};

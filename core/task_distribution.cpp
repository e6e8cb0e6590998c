/*
 * Records the text of the tasks run here, exchanges it between processes, then replays all of it
 * in task order.
 */
#include "core/task_distribution.h"

#include "solvers/task_text.h"

void run_tasks_of_this_process(const solve_context& context, int count, task_distribution& spread,
                               const std::function<void(int, const solve_context&)>& task) {
  std::vector<std::string> texts(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    if (!spread.runs_here(t, count)) continue;
    task_text text;
    solve_context recording = context;
    recording.sink = text.sink();
    task(t, recording);
    texts[t] = text.encoded();
  }
  // Reached even when this process owns no task: every process must make the same calls.
  spread.share_texts(&texts);
  for (const std::string& text : texts) task_text::decoded(text).replay(context);
}

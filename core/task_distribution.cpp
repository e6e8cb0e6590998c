#include "core/task_distribution.h"

#include <cstring>

namespace {

// A task's text, kept to be printed in task order once every process's
// tasks have ended: each piece a channel byte, its length, then the text.
void record_text(void* context, text_channel channel, const char* text, std::size_t length) {
  std::string& record = *static_cast<std::string*>(context);
  record.push_back(static_cast<char>(channel));
  record.append(reinterpret_cast<const char*>(&length), sizeof length);
  record.append(text, length);
}

void replay_text(const solve_context& context, const std::string& record) {
  std::size_t at = 0;
  while (at < record.size()) {
    const text_channel channel = static_cast<text_channel>(record[at]);
    std::size_t length;
    std::memcpy(&length, record.data() + at + 1, sizeof length);
    at += 1 + sizeof length;
    if (context.sink.write != nullptr)
      context.sink.write(context.sink.context, channel, record.data() + at, length);
    at += length;
  }
}

}  // namespace

void run_tasks_of_this_process(const solve_context& context, int count, task_distribution& spread,
                               const std::function<void(int, const solve_context&)>& task) {
  std::vector<std::string> texts(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    if (!spread.runs_here(t, count)) continue;
    solve_context recording = context;
    recording.sink = progress_sink{record_text, &texts[t]};
    task(t, recording);
  }
  spread.share_texts(&texts);
  for (const std::string& text : texts) replay_text(context, text);
}

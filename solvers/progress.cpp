#include "solvers/progress.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

void write_standard(void*, text_channel channel, const char* text, std::size_t length) {
  std::fwrite(text, 1, length, channel == text_channel::warning ? stderr : stdout);
}

void write_quiet(void*, text_channel channel, const char* text, std::size_t length) {
  if (channel == text_channel::warning) std::fwrite(text, 1, length, stderr);
}

thread_local progress_sink thread_sink{write_standard, nullptr};

}  // namespace

progress_sink standard_streams_sink() { return {write_standard, nullptr}; }

progress_sink quiet_sink() { return {write_quiet, nullptr}; }

progress_sink current_progress_sink() { return thread_sink; }

scoped_progress_sink::scoped_progress_sink(progress_sink sink) : previous_(thread_sink) {
  thread_sink = sink;
}

scoped_progress_sink::~scoped_progress_sink() { thread_sink = previous_; }

void emit_text_list(text_channel channel, const char* format, va_list arguments) {
  if (thread_sink.write == nullptr) return;
  char small[256];
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    thread_sink.write(thread_sink.context, channel, small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    thread_sink.write(thread_sink.context, channel, large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

void emit_text(text_channel channel, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  emit_text_list(channel, format, arguments);
  va_end(arguments);
}

void flush_progress() {
  if (thread_sink.write == write_standard) std::fflush(stdout);
}

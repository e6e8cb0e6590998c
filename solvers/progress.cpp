/*
 * Builds the two stock sinks from stateless writers that ignore their context, hence the null one.
 */
#include "solvers/progress.h"

#include <cstdio>

namespace {

void write_standard(void*, text_channel channel, const char* text, std::size_t length) {
  std::fwrite(text, 1, length, channel == text_channel::warning ? stderr : stdout);
}

void write_quiet(void*, text_channel channel, const char* text, std::size_t length) {
  if (channel == text_channel::warning) std::fwrite(text, 1, length, stderr);
}

}  // namespace

progress_sink standard_streams_sink() { return {write_standard, nullptr}; }

progress_sink quiet_sink() { return {write_quiet, nullptr}; }

// Compares the writer alone, so the context does not matter and a quiet sink gives false.
bool is_standard_streams(const progress_sink& sink) { return sink.write == write_standard; }

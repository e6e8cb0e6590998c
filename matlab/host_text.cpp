#include "matlab/host_text.h"

#include <cstdio>

#include "mex.h"

namespace {

void print_on_host(text_channel channel, const char* text, std::size_t length, bool quiet) {
  if (channel == text_channel::progress) {
    if (quiet) return;
    std::fwrite(text, 1, length, stdout);
    // A context flushes only the standard sink: the progress marks of a
    // long solve show as they are made, as they did before.
    std::fflush(stdout);
    return;
  }
  if (quiet && channel == text_channel::result) return;
  mexPrintf("%.*s", static_cast<int>(length), text);
}

void write_loud(void*, text_channel channel, const char* text, std::size_t length) {
  print_on_host(channel, text, length, false);
}

void write_quiet(void*, text_channel channel, const char* text, std::size_t length) {
  print_on_host(channel, text, length, true);
}

}  // namespace

progress_sink host_text_sink(bool quiet) { return {quiet ? write_quiet : write_loud, nullptr}; }

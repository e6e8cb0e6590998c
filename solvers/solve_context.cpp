/*
 * Formats text for the context's sink, shuffles with its random source and caps thread requests
 * made on a pool's worker; a sink without a write function discards text before any formatting.
 */
#include "solvers/solve_context.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

void write_formatted(const progress_sink& sink, text_channel channel, const char* format,
                     va_list arguments) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up arguments, so a second pass over long text needs this copy.
  va_copy(again, arguments);
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  // Strictly less, since the terminator needs a byte: 255 characters fit, 256 take the heap path.
  // A negative length, a formatting error, writes nothing.
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
    sink.write(sink.context, channel, small, static_cast<std::size_t>(length));
  } else if (length >= 0) {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    sink.write(sink.context, channel, large.data(), static_cast<std::size_t>(length));
  }
  va_end(again);
}

}  // namespace

void solve_context::emit(text_channel channel, const char* format, ...) const {
  if (sink.write == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  write_formatted(sink, channel, format, arguments);
  va_end(arguments);
}

void solve_context::flush() const {
  if (is_standard_streams(sink)) std::fflush(stdout);
}

void solve_context::shuffle_prefix(int* order, int count) const {
  const random_source source = random;
  for (int k = 0; k < count; ++k) {
    // The last position still draws, though j can only be k, which keeps the count of draws at
    // count. With count 5 and k 3, a draw of 7 gives j = 3 + 7 % 2 = 4.
    const int j = k + source.draw(source.context) % (count - k);
    std::swap(order[k], order[j]);
  }
}

int solve_context::pool_threads(int nr_thread) const {
  // Off a worker the budget, 0 by default, is ignored.
  return worker ? std::min(nr_thread, thread_budget) : nr_thread;
}

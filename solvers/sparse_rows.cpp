#include "solvers/sparse_rows.h"

#include <cstdlib>
#include <utility>

namespace {

int draw_standard(void*) { return std::rand(); }

thread_local random_source thread_source{draw_standard, nullptr};

}  // namespace

random_source standard_random_source() { return {draw_standard, nullptr}; }

random_source current_random_source() { return thread_source; }

scoped_random_source::scoped_random_source(random_source source) : previous_(thread_source) {
  thread_source = source;
}

scoped_random_source::~scoped_random_source() { thread_source = previous_; }

int draw_random() { return thread_source.draw(thread_source.context); }

void shuffle_prefix(int* order, int count) {
  const random_source source = thread_source;
  for (int k = 0; k < count; ++k) {
    const int j = k + source.draw(source.context) % (count - k);
    std::swap(order[k], order[j]);
  }
}

// Owners for the core's malloc'ed arrays and records while a call is under
// way, so that a std::bad_alloc thrown half-way (by allocate_array or a
// solver) leaks nothing. They are released the ordinary way: free for arrays,
// release_classifier for classifiers.
#pragma once

#include <cstdlib>
#include <memory>

#include "solvers/records.h"

struct free_deleter {
  void operator()(void* block) const { std::free(block); }
};
template <class T>
using malloc_array = std::unique_ptr<T[], free_deleter>;

// allocate_array<T>(count), owned.
template <class T>
malloc_array<T> new_malloc_array(std::size_t count) {
  return malloc_array<T>(allocate_array<T>(count));
}

struct classifier_deleter {
  void operator()(classifier* model) const { release_classifier(model); }
};
using classifier_ptr = std::unique_ptr<classifier, classifier_deleter>;

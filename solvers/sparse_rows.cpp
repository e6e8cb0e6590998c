#include "solvers/sparse_rows.h"

#include <cstdlib>

namespace {

int draw_standard(void*) { return std::rand(); }

}  // namespace

random_source standard_random_source() { return {draw_standard, nullptr}; }

/*
 * Adapts std::rand, whose state is process-wide, to the random_source interface.
 */
#include "solvers/sparse_rows.h"

#include <cstdlib>

namespace {

int draw_standard(void*) { return std::rand(); }
// Reseeding restarts the sequence for every std::rand user.
void restart_standard(void*) { std::srand(call_random_seed); }

}  // namespace

random_source standard_random_source() { return {draw_standard, nullptr, restart_standard}; }

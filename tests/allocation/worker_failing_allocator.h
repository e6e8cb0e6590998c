// An operator new for the tests of a worker that runs out of memory: it fails
// on task workers only (every thread but the one that runs main), after
// worker_allocations_left more of their allocations, and counts the blocks
// alive. Linked into a test executable of its own, since it replaces the
// global operator new and delete for the whole program.
#pragma once

#include <atomic>

extern std::atomic<long> live_allocations;         // blocks made and not yet freed
extern std::atomic<long> worker_allocations_left;  // below 0: never fail

// How many trainings and problems the parallel mode runs at once, so that
// together they fit in the machine's memory.
//
// WHY. The memory refusal (memory_check.h) counted the arrays of one
// problem, while the parallel mode runs several: at 2e8 features one logistic
// problem needs 10.4 GiB, which fits in 23.5 GiB, but -v 10 -n 10 ran ten
// folds at once, about 104 GiB, and the kernel's out-of-memory killer ended
// the process.
//
// WHAT RUNS AT ONCE. A training in the parallel mode (train_classifier)
// solves up to min(threads, classes) one-versus-rest problems at once;
// cross-validation and the search over C train up to min(threads, folds)
// folds at once, each on its share of the threads (solvers/task_pool.h), hence each
// with up to min(threads / folds at once, classes) problems. A training holds
// its weight matrix; each of its problems the one-versus-rest column, the
// trust-region solver's work vectors and, in the parallel mode, one
// weight-length vector per row block (counted at the block count of the whole
// set, which no fold exceeds). The search holds besides, from its first cost
// to its last, the warm starts of every fold: two weight-length vectors per
// problem for the trust-region types, one for the L1 types (training.h).
//
// THE CHOICE. As many run at once as fit in the physical memory, folds first,
// then the problems of the one fold left: a result is the same bits for every
// thread count (solvers/task_pool.h), so running fewer at once changes only the
// time. When fewer run than the threads would run, one line on the warning
// channel (progress.h) says so, e.g.
//   "warning: -n 10 runs 2 folds at once, not 10: more would need more than
//   the 23.5 GiB of physical memory\n"
// Only when not even one training with one problem fits is the call refused,
// with allocation_refused: "the weight and work vectors of <n> features need
// <size>, more than the <size> of physical memory".
#pragma once

#include "core/training.h"
#include "solvers/records.h"
#include "solvers/solve_context.h"

struct parallel_plan {
  int trainings_at_once;  // folds (1 for a single training)
  int problems_at_once;   // one-versus-rest problems of each training
  int row_blocks = 0;     // the trust-region products' blocks it counted in (0: none)
};

// For `trainings` trainings on parts of samples (the folds; 1: samples
// itself) run as run says, while held_bytes stay allocated: the plan, or
// allocation_refused. The serial mode only checks that one training of one
// problem fits beside held_bytes and plans {1, 1}. The parallel mode's
// threads are those of a pool made under context; a warning that fewer run
// goes to its warning channel.
parallel_plan plan_parallel_training(const solve_context& context, const sample_set* samples,
                                     const solver_params* params, int trainings,
                                     const execution& run, double held_bytes = 0);

// What the search over C holds all along for the warm starts of its folds
// (for the L1 types with the samples by feature each fold keeps).
double warm_start_bytes(const sample_set* samples, int solver_type, int fold_count);

// The training driver: grouping by class, per-class costs, routing to the solvers.
//
// WHAT IT DOES. train_classifier groups the samples by label, classes numbered
// in order of first appearance (group_by_class), gives every class the cost
//
//   C_k = C * prod { weights[i] : weight_labels[i] == label of class k },
//
// and trains by one of three routes, tested in this order:
//
//   MCSVM_CS      one multi-class problem, crammer_singer_solver on the class
//                 numbers 0 .. nr_class-1 with the class costs, eps unchanged
//                 and an iteration limit of 100000; nr_class weight columns.
//   two classes   one train_two_class call, class 0 labelled +1 and class 1
//                 labelled -1, costs C_0 and C_1; one weight column, which
//                 scores label[0] against label[1].
//   otherwise     one-versus-rest (a single class included): for each class i
//                 a train_two_class call with class i labelled +1, every other
//                 sample -1, positive cost C_i and negative cost the plain C;
//                 column i of the weight matrix.
//
// train_two_class runs, for a problem labelled +1/-1:
//
//   L2_LR, L2LOSS_SVM, L2_LS, L2_EXP   trust_region_newton (limit 1000) over
//        l2_lr_fun, l2loss_svm_fun, l2_ls_fun or l2_exp_fun, with the tolerance
//        eps * min(positives, negatives) / count: the gradient-norm reduction
//        asked of an unbalanced problem shrinks with the share of its smaller side.
//   L2LOSS_SVM_DUAL, L1LOSS_SVM_DUAL   solve_svm_dual, with eps unchanged.
//
// REQUIRES. The parameters have passed validate_params. The sample set is only
// read; the working set built from it borrows its rows (pointers, not copies).
//
// ENSURES. The classifier owns w (weight_rows x weight_columns doubles, the
// layout of solvers/records.h) and label (nr_class ints), to be released with
// release_classifier; its params is a copy whose weight arrays are still the
// caller's. An empty set gives nr_class 0 with an empty label array and an
// empty weight matrix, and no solver runs.
//
// OUTPUT. The solvers' progress goes to standard output. Standard error gets
// "warning: class label %d specified in weight is not found\n" once for every
// cost factor whose label is not in the data (the factor is ignored), and
// "Error: unknown solver_type\n" from train_two_class for a type it does not
// train (MCSVM_CS or anything outside 0 .. 6; w is then left as it was).
//
// FAILURE. A failed allocation propagates as std::bad_alloc; everything the
// call allocated is freed on the way out, so nothing leaks. Weight and work
// vectors that would need more than the physical memory (training_dense_bytes,
// core/memory_check.h) are refused before they are allocated, with
// allocation_refused, a std::bad_alloc whose what() says how much they need;
// the parallel mode solves only as many problems at once as fit
// (core/parallel_memory.h), refusing only when one does not.
// A solve whose numbers overflowed (solvers/non_finite.h) ends the call with
// non_finite_error, its text the solver's followed by " at C = <C>", then
// " (class costs <lowest> to <highest>)" when the factors made the problem's
// costs differ from C, then ": the costs or the feature values are too
// large". In the parallel mode the first failing task's error is the one.
//
// COST. Grouping is a linear scan of the labels seen so far (count x nr_class
// comparisons); one-versus-rest reuses one working set and one column buffer.
#pragma once

#include <vector>

#include "solvers/records.h"

// The parameters must have passed validate_params. The result is released
// with release_classifier.
classifier* train_classifier(const sample_set* samples, const solver_params* params);

// The parallel mode on nr_thread threads (0: the call above, exactly). Every
// one-versus-rest class is a task of its own (solvers/task_pool.h) drawing from its
// own generator (task_random.h); a single problem (two classes, or MCSVM_CS)
// draws from the generator of task 0, and the trust-region types split its
// products over samples into fixed row blocks. The weights, and the text
// printed, are the same for every nr_thread > 0; they may differ from the
// serial mode's (another random path for the dual types, sums rounded by
// block for the primal ones). The sweeps of one dual or Crammer-Singer
// problem stay sequential. Per task: a label array of count ints and a weight
// column; the rows are shared, never copied.
classifier* train_classifier(const sample_set* samples, const solver_params* params, int nr_thread);

// Warm starts for a series of trainings of one sample set at rising costs (the
// cost search): per problem (each two-class problem, or the one
// Crammer-Singer problem) the solution the last call ended at. A call with
// starts solves every problem from there and leaves its own solutions
// behind; the first call (solutions empty) solves cold, exactly as without
// starts.
//   trust-region types  from the best, by the objective's value, of the last
//        weights and two extrapolations through the last two (linear in C and
//        in log C), by trust_region_newton::minimize_from
//   dual types and MCSVM_CS  from the last dual variables times
//        C / previous_C, clipped by the solver to the new bounds. Why scaled:
//        where the weights change little from one cost to the next, the
//        squared hinge's optimum alpha_i = 2 C_i max(0, 1 - y_i w.x_i) grows
//        in proportion to C, and the hinge's (and Crammer-Singer's) bounded
//        alpha_i move with their bound; the unscaled start left the solver
//        half the way to go (on the names data, 2.4x fewer passes over the
//        grid 2^-6 .. 2^6 scaled, 1.2x unscaled).
// Any start is sound: each problem is convex (the duals over their box).
// Results agree with a cold training within the solvers' stopping tolerance,
// not bit for bit. Holds 2 x feature_count doubles a problem (primal types),
// count doubles (dual) or count x nr_class (MCSVM_CS).
struct warm_starts {
  std::vector<std::vector<double>> solutions;  // per problem; empty before the first call
  std::vector<std::vector<double>> earlier;    // per primal problem, one cost before
  double previous_C = 0, earlier_C = 0;        // the costs of the two
};
// The call above (nr_thread 0: the serial mode) with warm starts; starts must
// be used with one sample set and one solver type only.
classifier* train_classifier(const sample_set* samples, const solver_params* params, int nr_thread,
                             warm_starts* starts);
// The call above with at most problems_at_once one-versus-rest problems
// solved at once in the parallel mode, as a caller that trains several sets
// at once planned them (core/parallel_memory.h); 0: planned here, saying so
// when fewer run than the threads would run.
classifier* train_classifier(const sample_set* samples, const solver_params* params, int nr_thread,
                             warm_starts* starts, int problems_at_once);

// Allocates class_labels, class_starts and class_sizes (malloc; the caller
// frees them) and fills the caller's grouped_order of samples->count ints:
// the sample numbers class by class, each class keeping the set's order, class
// k at positions class_starts[k] .. class_starts[k] + class_sizes[k] - 1. The
// label and size arrays start with room for 16 classes and double when full.
void group_by_class(const sample_set* samples, int* nr_class, int** class_labels,
                    int** class_starts, int** class_sizes, int* grouped_order);

// One problem labelled +1/-1; writes samples->feature_count weights into w.
void train_two_class(const sample_set* samples, const solver_params* params, double* w,
                     double positive_cost, double negative_cost);
// The same with the trust-region products by row blocks on nr_thread threads
// (0: the call above).
void train_two_class(const sample_set* samples, const solver_params* params, double* w,
                     double positive_cost, double negative_cost, int nr_thread);

// The stopping tolerance train_two_class hands its solver: for the primal types
// eps * min(positives, negatives) / count (0 when one side is empty, so a
// one-sided problem never stops on the gradient test), for the dual types eps
// itself. Positives are the samples labelled exactly +1. Exposed so that tests
// can see what the solvers are given.
double two_class_tolerance(const sample_set* samples, int solver_type, double eps);

// The training driver: grouping by class, per-class costs, routing to the solvers.
//
// WHAT IT DOES. For a classification type train_classifier groups the samples by label, classes
// numbered in order of first appearance (group_by_class), gives every class the cost
//
//   C_k = C * prod { weights[i] : weight_labels[i] == label of class k },
//
// and trains by one of four routes, by the shape of the type's row in the
// table of solver kinds (solvers/solver_kinds.h):
//
//   all classes   one multi-class problem on the class numbers 0 .. nr_class-1
//                 with the class costs and eps unchanged; nr_class weight
//                 columns (MCSVM_CS).
//   two classes   one train_two_class call, class 0 labelled +1 and class 1
//                 labelled -1, costs C_0 and C_1; one weight column, which
//                 scores label[0] against label[1].
//   otherwise     one-versus-rest (a single class included): for each class i
//                 a train_two_class call with class i labelled +1, every other
//                 sample -1, positive cost C_i and negative cost the plain C;
//                 column i of the weight matrix.
//
//   regression    (a row of shape regression, types 9 to 11) one problem on the
//                 set's real targets, with no grouping: the samples of weight
//                 above 0 in their order, every sample's cost
//                 weighted_cost(set, i, C) (the solver's costs {C, C}), the
//                 zone params->p and the tolerance eps itself (there are no
//                 sides to scale it by). The model has nr_class 0, label
//                 nullptr and one weight column, the predicted value of a row
//                 being its score. Warm starts and summaries: one problem.
//
// Each problem goes to the solve entry of its row, which runs the family's
// solver with the row's choice (trust region over the row's objective with
// limit 1000, the two-class dual with the row's loss, Crammer-Singer with
// limit 100000). A two-class problem of the primal types gets the tolerance
// eps * min(positives, negatives) / count: the gradient-norm reduction asked
// of an unbalanced problem shrinks with the share of its smaller side; the
// dual types get eps itself.
//
// INSTANCE WEIGHTS. A set with weights gives every problem sample i's cost
// C_i = class cost x weights[i] (solvers/records.h); the counts of the
// tolerance above are then summed weights, so that weight k asks what k
// copies ask. Samples of weight 0 are left out of every problem (the classes
// are still those of all labels): the same problem, and the dual solvers
// need every C_i > 0.
//
// REQUIRES. The parameters have passed validate_params. The sample set is a
// regression set (task regression, targets, labels unread) exactly when the
// type is a regression type (is_regression_type): the front ends build it so,
// and a mismatch is a caller's fault, asserted, not reported. The sample set
// is only read; the working set built from it borrows its rows (pointers, not
// copies).
//
// ENSURES. The classifier owns w (weight_rows x weight_columns doubles, the
// layout of solvers/records.h) and label (nr_class ints), to be released with
// release_classifier; its params is a copy whose weight arrays are still the
// caller's. An empty set gives nr_class 0 with an empty label array and an
// empty weight matrix, and no solver runs; an empty regression set (or one
// whose every weight is 0) gives label nullptr and w of feature_count zeros,
// the optimum, with no solver run (its summary is a default solve_summary).
//
// OUTPUT. The solvers' progress goes to the progress channel of the
// request's context (standard output in the root context), and its warning
// channel (standard error) gets
// "warning: class label %d specified in weight is not found\n" once for every
// cost factor whose label is not in the data (the factor is ignored), and
// "Error: unknown solver_type\n" from train_two_class for a type it does not
// train (one without a row, or one that solves all classes at once; w is then
// left as it was).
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

#include <memory>
#include <vector>

#include "solvers/column_view.h"
#include "solvers/records.h"
#include "solvers/row_block_executor.h"
#include "solvers/solve_problem.h"

class task_distribution;

// How a call runs. The serial mode runs everything on the calling thread,
// drawing from the request's context's random source; the parallel mode runs on nr_thread
// threads, its tasks drawing from generators of their own (task_random.h).
enum class execution_mode { serial, parallel };

struct execution {
  execution_mode mode = execution_mode::serial;
  int nr_thread = 0;  // the parallel mode's threads, >= 1; not read in the serial mode
  // The parallel mode spread over processes (kelp-train-mpi), or nullptr.
  // The set then holds only this process's rows (the others null), and only
  // a trust-region type's training of the whole set runs on it: its
  // one-versus-rest problems one after another, every process taking part
  // in each, with the same bits as on one process.
  block_distribution* distributed = nullptr;
  // Folds (and costs) spread as tasks over processes that each hold the
  // whole set (core/task_distribution.h), or nullptr: the parallel mode
  // only.
  task_distribution* tasks = nullptr;

  bool parallel() const { return mode == execution_mode::parallel; }
  // The thread count the memory plan and the pools take: 0 in the serial mode.
  int threads() const { return parallel() ? nr_thread : 0; }
};

// -n's value as an execution: 0 (not given) is the serial mode.
execution execution_of_threads(int nr_thread);

// Warm starts for a series of trainings of one sample set at rising costs (the
// cost search): per problem (each two-class problem, or the one multi-class
// problem) the state of its family (solvers/solve_problem.h), made at the
// first call by the warm-start entry of the type's row. A call with starts
// solves every problem from its state and leaves its own solution behind;
// the first call solves cold, exactly as without starts. How each family
// starts: solvers/trust_region_newton.h (the best of the last weights and two
// extrapolations), solvers/svm_dual.h and solvers/crammer_singer.h (the last
// dual variables times the ratio of the costs). Results agree with a cold
// training within the solvers' stopping tolerance, not bit for bit. Starts
// must be used with one sample set and one solver type only.
struct warm_starts {
  std::vector<std::unique_ptr<family_start>> problems;  // empty before the first call
  // The L1 types' samples by feature, built by the first call: the set is the
  // same at every cost, so a search builds it once per fold.
  std::unique_ptr<column_view> columns;
};

// One training.
struct training_request {
  const sample_set* samples = nullptr;
  const solver_params* params = nullptr;  // must have passed validate_params
  // The parallel mode: every one-versus-rest class is a task of its own
  // (solvers/task_pool.h) drawing from its own generator (task_random.h); a single
  // problem (two classes, a type that solves all classes at once, or a
  // regression type) draws
  // from the generator of task 0, and the trust-region types split its
  // products over samples into fixed row blocks. The weights, and the text
  // printed, are the same for every nr_thread; they may differ from the
  // serial mode's (another random path for the dual types, sums rounded by
  // block for the primal ones). The sweeps of one dual or Crammer-Singer
  // problem stay sequential. Per task: a label array of count ints and a
  // weight column; the rows are shared, never copied.
  execution run{};
  warm_starts* starts = nullptr;  // nullptr: every problem cold, nothing kept
  // The parallel mode's one-versus-rest problems solved at once, as a caller
  // that trains several sets at once planned them (core/parallel_memory.h);
  // 0: planned here, saying so when fewer run than the threads would run.
  int problems_at_once = 0;
  // nullptr, or receives the summary of every problem solved (one per
  // problem, in problem order; none for a type without a row).
  std::vector<solve_summary>* summaries = nullptr;
  // Where the training's text goes, what its serial mode draws from and what
  // it polls for an interrupt (solvers/solve_context.h); nullptr: a root
  // context (the process's streams, std::rand, no poll), for the callers
  // that have nothing of their own to give.
  const solve_context* context = nullptr;
};

// *request.context, or the root context when it is nullptr.
const solve_context& context_of(const training_request& request);

// The result is released with release_classifier.
classifier* train_classifier(const training_request& request);

// C for every class (labels, nr_class of them), multiplied by each factor
// naming its label; a factor whose label is not among them is ignored with a
// warning on context's warning channel.
std::vector<double> class_costs(const solve_context& context, const solver_params* params,
                                int nr_class, const int* labels);

// The entries of model's weight matrix that are not 0, every column counted.
long long nonzero_weight_count(const classifier* model);

// Allocates class_labels, class_starts and class_sizes (malloc; the caller
// frees them) and fills the caller's grouped_order of samples->count ints:
// the sample numbers class by class, each class keeping the set's order, class
// k at positions class_starts[k] .. class_starts[k] + class_sizes[k] - 1. The
// label and size arrays start with room for 16 classes and double when full.
void group_by_class(const sample_set* samples, int* nr_class, int** class_labels,
                    int** class_starts, int** class_sizes, int* grouped_order);

// The distinct labels of a classification set.
int distinct_label_count(const sample_set* samples);

// The samples of the working set a training of samples solves on, in its
// order: grouped by class as group_by_class groups them for a classification
// set, in set order for a regression set, the samples of weight 0 left out.
// A distributed run places its rows by it.
std::vector<int> working_set_order(const sample_set* samples);

// One problem of request.samples labelled +1/-1 by the solver of its type
// (a type of another shape, regression included, is refused as unknown),
// its trust-region products by row blocks in the parallel mode; writes
// samples->feature_count weights into w. Only the request's samples, params,
// run and context are read.
void train_two_class(const training_request& request, double* w, double positive_cost,
                     double negative_cost);

// The stopping tolerance train_two_class hands its solver: for the primal types
// eps * min(positives, negatives) / count (0 when one side is empty, so a
// one-sided problem never stops on the gradient test), for the dual types and
// the regression types (whose route uses regression_tolerance) eps itself.
// Positives are the samples labelled exactly +1; with weights, each side and
// the count are summed weights. Exposed so that tests can see what the solvers
// are given.
double two_class_tolerance(const sample_set* samples, int solver_type, double eps);

// The stopping tolerance the regression route hands -s 9's trust region, whose
// stop is |f'(w)| <= tolerance * |f'(0)|: eps * |f_c'(0)| / |f'(0)|, f_c the
// objective with the targets' weighted mean taken out of them, capped at eps
// and floored at eps / 1000 (targets all within p of their mean, whose
// centred gradient is 0, included); eps itself when the plain gradient is 0
// (targets all within p of 0: w = 0 is the optimum), when the weighted mean is
// exactly 0 (eps's own bits) and for the dual types (their rule is their own).
// Exposed so that tests can see what the solver is given.
// With distribution, the set's rows are spread over processes (execution::distributed).
double regression_tolerance(const sample_set* samples, int solver_type, double eps, double p,
                            block_distribution* distribution = nullptr);

// n-fold cross-validation over a sample set.
//
// METHOD. Shuffle the sample numbers with exactly count draws of rand():
// for i = 0 .. count-1, swap order[i] with order[i + rand() % (count - i)] (the
// last draw swaps a position with itself), all before any training. Fold f
// covers the shuffled positions bounds[f] .. bounds[f+1]-1 with
// bounds[f] = floor(f * count / fold_count), so fold sizes differ by at most
// one. More folds than samples are taken as count folds: every fold then holds
// one sample, as the non-empty ones would anyway, and no fold is empty (an
// empty one would train on the whole set to predict nothing). Each fold trains a
// classifier (train_classifier) on the samples before the fold, then those
// after it, in shuffled order (that order decides which class comes first,
// hence which is the positive side of a two-class fold), and predicts each of
// its own samples by the rule of predict_label.
//
// REQUIRES. The parameters have passed validate_params; fold_count >= 2;
// predicted_labels has room for samples->count ints. The set is only read.
//
// ENSURES. predicted_labels[s] is written exactly once for every sample s.
// When the set holds a single sample, its fold has no training samples and
// the classifier has no classes: the sample is then predicted as 0 (correct
// only if its label happens to be 0).
//
// OUT-OF-FOLD SCORES. cross_validate_with_scores also writes, for every
// sample, the decision values of the fold classifier that did not train on
// it, in the columns predict gives for a classifier trained on the whole set
// (score_layout): the classes in first-appearance order of the whole set, one
// column scoring label[0] against label[1] for two classes (two columns for
// MCSVM_CS). A fold's training part may meet the classes in another order or
// lack some; its scores are moved to the whole set's columns:
//   - one-column layout: the fold's score, negated when the fold met the two
//     classes the other way round; +inf when the fold saw only label[0],
//     -inf when it saw only label[1] (it can only ever answer that class);
//   - one column per class: each of the fold's columns goes to its class's
//     column (a two-class fold's single score s to its first class, -s to its
//     second); a class the fold never saw gets -inf, a score that never wins;
//   - a fold without training samples (a set of one sample) gives NaN in
//     every column: it has no score to give.
// The labels are the fold classifiers' own answers, the same as cross_validate
// gives; where a fold's score is exactly 0 its answer follows its own class
// order, which the moved score does not show.
//
// REGRESSION. For a regression set (a regression type; solvers/records.h)
// cross_validate_values runs the same folds from the same draws; each fold
// trains a regression model on its training part (targets and weights
// carried) and writes the predicted value of each of its own samples, the
// score of the model's one column (decision_values). A fold without training
// samples predicts 0 (its model's w is 0). The measures of the values are
// measure_regression's (core/regression_measures.h) over every sample once,
// weight 0 included, as the accuracy counts every sample once.
//
// RANDOMNESS. The generator advances by the count draws of the shuffle and by
// whatever the fold trainings draw; seed it (srand) for a repeatable run.
// With or without scores the draws are the same.
//
// OUTPUT. The solvers' progress and the driver's warnings, once per fold.
// A failed allocation propagates as std::bad_alloc without leaking. The
// parallel mode trains only as many folds (and classes) at once as fit in the
// physical memory, saying so in one warning line (core/parallel_memory.h).
//
// PIECES. draw_folds, fold_training_set and predict_fold are one run cut into
// its steps, so that a caller can run the folds in its own way (a cost
// search training each fold at several costs, a parallel runner): each fold
// reads the split and the set and writes only its own samples' results.
#pragma once

#include <functional>
#include <vector>

#include "core/training.h"
#include "solvers/records.h"

// The sample numbers fold by fold and the fold bounds of one run: drawn
// (draw_folds) or given by the caller (given_folds).
struct fold_split {
  std::vector<int> order;   // order[position] = sample number
  std::vector<int> bounds;  // fold f holds positions bounds[f] .. bounds[f+1]-1
  // Given folds only: fold_of[s] is the fold of sample s; empty for a drawn split.
  std::vector<int> fold_of;
  int fold_count() const { return static_cast<int>(bounds.size()) - 1; }
};

// Given folds, in the serial mode: restarts the context's random source
// (random_source::restart) before a fold trains, so that the fold draws what
// a call of train on the other folds' samples would, and a loop by hand over
// the same folds gives the same bits for every type, the dual ones too. Does
// nothing for a drawn split, in the parallel mode (each fold has its own
// generator there) or for a source that cannot restart.
void start_fold_draws(const solve_context& context, const fold_split& split, const execution& run);

// The caller's own folds, numbers[s] the fold number of sample s (any
// positive ints): fold f is the f-th smallest number, its samples in set
// order. Nothing is drawn. The training part of fold f is then every sample
// of another fold in set order (fold_training_set), so that a fold trains on
// exactly what a loop by hand over the same folds trains on.
fold_split given_folds(const std::vector<int>& numbers);

// Draws the shuffle (count draws of the context's random source; in the
// parallel mode from task_random_source(context, 0) instead) and cuts it into
// min(fold_count, count) folds, none when count is 0.
fold_split draw_folds(const solve_context& context, int count, int fold_count,
                      const execution& run = execution{});

// fold(f, context of f) for f = 0 .. fold_count - 1: in order on this thread
// under context itself in the serial mode; else as tasks of a pool
// (solvers/task_pool.h) on run.nr_thread threads, fold f under the context of
// task_random_source(task's context, f), its text replayed in fold order.
// Each call must write only its own fold's results.
// At most folds_at_once run at the same time (core/parallel_memory.h).
void run_each_fold(const solve_context& context, int fold_count, const execution& run,
                   const std::function<void(int, const solve_context&)>& fold,
                   int folds_at_once = 0x7fffffff);

// With run.tasks (core/task_distribution.h) each process runs the folds it
// owns, and every fold's text is printed in fold order on every process once
// all have ended; the results of the others' folds are then shared by the
// caller (fold_owners). The same text and draws as a pool's run.

// The process that ran the fold of each sample, the folds being tasks
// 0 .. fold_count - 1 of tasks.
std::vector<int> fold_owners(const fold_split& split, int tasks, const task_distribution& spread);

// The training part of one fold: for a drawn split the samples before the
// fold, then those after it, in shuffled order; for given folds the other
// folds' samples in set order. Borrows the set's rows; copies its weights
// and its labels or targets (none of a kind the set has not).
struct fold_training {
  std::vector<int> labels;
  std::vector<double> targets;
  std::vector<feature_entry*> rows;
  std::vector<double> weights;
  sample_set set{};
};
void fold_training_set(const sample_set* samples, const fold_split& split, int fold,
                       fold_training* training);

// The out-of-fold score columns: those of a classifier trained on the whole set.
struct score_layout {
  std::vector<int> labels;  // the whole set's classes, in first-appearance order
  int columns = 0;          // weight_columns(labels.size(), solver_type)
};
score_layout whole_set_layout(const sample_set* samples, int solver_type);

// Predicts the fold's samples with its classifier: predicted_labels[s] for
// every sample s of the fold, and with a layout also scores[s * columns ..
// s * columns + columns - 1] (scores may then not be null).
void predict_fold(const sample_set* samples, const fold_split& split, int fold,
                  const classifier* model, int* predicted_labels, const score_layout* layout,
                  double* scores);

// A regression fold's predictions: predicted_values[s] for every sample s of
// the fold, the model's score of its row.
void predict_fold_values(const sample_set* samples, const fold_split& split, int fold,
                         const classifier* model, double* predicted_values);

// Cross-validation of request.samples under request.params; in the parallel
// mode the folds run as tasks, each training in the parallel mode of the
// request. The labels and the text are the same for every thread count. Only
// the request's samples, params, run and context are read.
void cross_validate(const training_request& request, int fold_count, int* predicted_labels);

// The same labels and draws as cross_validate with the same request, plus
// the out-of-fold scores: scores has room for samples->count *
// whole_set_layout(samples, type).columns doubles, one row per sample.
void cross_validate_with_scores(const training_request& request, int fold_count,
                                int* predicted_labels, double* scores);

// The same two over a split the caller made (given_folds, or draw_folds
// called before): the fold_count forms are draw_folds followed by these.
// Each fold trains with its samples' weights; the fold trainings draw from
// the request's context as before.
void cross_validate(const training_request& request, const fold_split& split,
                    int* predicted_labels);
// The split a cross-validation of the request runs on: *given (the caller's
// folds), or else drawn (draw_folds) with fold_count.
fold_split split_for(const training_request& request, int fold_count, const fold_split* given);
void cross_validate_with_scores(const training_request& request, const fold_split& split,
                                int* predicted_labels, double* scores);

// A regression set's cross-validation (see REGRESSION above), over the split
// or over folds drawn as cross_validate draws them: predicted_values has room
// for samples->count doubles. Draws, text and the parallel mode as there.
void cross_validate_values(const training_request& request, const fold_split& split,
                           double* predicted_values);
void cross_validate_values(const training_request& request, int fold_count,
                           double* predicted_values);

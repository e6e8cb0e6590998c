/*
 * Cross-validates a set of samples: each fold is predicted by a classifier trained on the samples
 * outside it. A split is a permutation of the sample indices plus bounds, and fold f owns the
 * stretch of the permutation between bounds f and f + 1. draw_folds or given_folds builds the
 * split, run_folds trains fold by fold through fold_training_set, and the predict functions write
 * results at the samples' original indices. The folds' stretches are disjoint, so parallel tasks
 * write to the shared output arrays without a lock. When the folds are spread over processes, the
 * entries are exchanged once all the folds are done.
 */
#include "core/cross_validation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "core/owned.h"
#include "core/parallel_memory.h"
#include "core/prediction.h"
#include "core/task_distribution.h"
#include "core/task_random.h"
#include "core/training.h"
#include "solvers/task_pool.h"

namespace {

void shuffle(const solve_context& context, int* order, int count) {
  for (int i = 0; i < count; ++i) order[i] = i;
  context.shuffle_prefix(order, count);
}

// floor(f * count / fold_count); the product is formed in 64 bits, since
// f * count overflows an int once count passes about 2^31 / fold_count.
int fold_bound(int f, int count, int fold_count) {
  // The cast has to come before the multiplication. With count 10 and fold_count 3 the bounds for
  // f = 1, 2, 3 are 3, 6 and 10, so the folds hold 3, 3 and 4 samples: sizes differ by at most
  // one, and the last bound is exactly count.
  return static_cast<int>(static_cast<std::int64_t>(f) * count / fold_count);
}

// Moves one fold classifier's decision values into the whole set's columns
// (the rules are in the header).
void place_scores(const classifier* model, const score_layout& layout, const double* raw,
                  double* out) {
  const int columns = layout.columns;
  // A model without classes has no score to give, so its samples get NaN in every column rather
  // than a number that could pass for a score.
  if (model->nr_class == 0) {
    std::fill(out, out + columns, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  const double inf = std::numeric_limits<double>::infinity();
  const int whole_classes = static_cast<int>(layout.labels.size());
  // Expects a label of the whole set, which a fold's labels are, being a subset. An unknown label
  // would give labels.size(), one past the last column.
  auto column_of = [&](int label) {
    return static_cast<int>(std::find(layout.labels.begin(), layout.labels.end(), label) -
                            layout.labels.begin());
  };
  const int model_columns = weight_columns(model->nr_class, model->params.solver_type);
  // The single column is positive for layout.labels[0]. A fold may meet the two labels in the
  // other order, and its value is then negated: raw 0.7 for a model whose first label is
  // layout.labels[1] is stored as -0.7. A fold that saw one class only gets an infinity with the
  // sign of that class.
  if (columns == 1 && whole_classes == 2) {
    if (model->nr_class == 2)
      out[0] = model->label[0] == layout.labels[0] ? raw[0] : -raw[0];
    else
      out[0] = model->label[0] == layout.labels[0] ? inf : -inf;
    return;
  }
  // Classes the fold's model never saw keep minus infinity, so they cannot win a comparison
  // against a finite score.
  std::fill(out, out + columns, -inf);
  // A two-class model inside a wider layout has one value for two columns. With layout labels 3,
  // 5, 8 and a fold model on 5 and 3, raw 0.4 becomes -0.4, 0.4 and minus infinity.
  if (model_columns == 1 && model->nr_class == 2) {
    out[column_of(model->label[0])] = raw[0];
    out[column_of(model->label[1])] = -raw[0];
    return;
  }
  for (int k = 0; k < model_columns; ++k) out[column_of(model->label[k])] = raw[k];
}

// Trains every fold of the split and hands its classifier to predict, which
// writes that fold's samples' results only.
void run_folds(const training_request& request, const fold_split& split,
               const std::function<void(int, const classifier*)>& predict) {
  const sample_set* samples = request.samples;
  const solve_context& context = context_of(request);
  if (!request.run.parallel()) {
    // One buffer serves all the folds in turn, since each classifier is used and destroyed before
    // the next fold's set overwrites it.
    fold_training training;
    for (int f = 0; f < split.fold_count(); ++f) {
      fold_training_set(samples, split, f, &training);
      training_request fold_request{&training.set, request.params};
      fold_request.context = &context;
      start_fold_draws(context, split, request.run);
      classifier_ptr model(train_classifier(fold_request));
      predict(f, model.get());
    }
    return;
  }
  // The plan sets both how many folds train at once and how many problems each of them may run at
  // once.
  const parallel_plan plan =
      plan_parallel_training(context, samples, request.params, split.fold_count(), request.run);
  run_each_fold(
      context, split.fold_count(), request.run,
      [&](int f, const solve_context& fold_context) {
        // The buffer is local to the task because several folds may be filling theirs at the same
        // time.
        fold_training training;
        fold_training_set(samples, split, f, &training);
        training_request fold_request{&training.set, request.params, request.run, nullptr,
                                      plan.problems_at_once};
        fold_request.run.tasks = nullptr;  // the fold is this process's alone
        // Draws come from the fold's own context, not the request's, so they do not depend on
        // which folds ran earlier.
        fold_request.context = &fold_context;
        classifier_ptr model(train_classifier(fold_request));
        predict(f, model.get());
      },
      plan.trainings_at_once);
}

void run_folds(const training_request& request, const fold_split& split, int* predicted_labels,
               const score_layout* layout, double* scores) {
  run_folds(request, split, [&](int f, const classifier* model) {
    predict_fold(request.samples, split, f, model, predicted_labels, layout, scores);
  });
  // Until this exchange a process holds results for its own folds only. The owners are computed
  // with the split's fold count as the number of tasks, the same count run_each_fold distributes;
  // a different count could name the wrong owner.
  if (task_distribution* spread = request.run.tasks) {
    const std::vector<int> owners = fold_owners(split, split.fold_count(), *spread);
    spread->share_entries(predicted_labels, sizeof(int), owners);
    if (layout != nullptr)
      spread->share_entries(scores, sizeof(double) * static_cast<std::size_t>(layout->columns),
                            owners);
  }
}

}  // namespace

// The result is indexed by sample, not by position in the permutation, to match the prediction
// arrays. tasks is the total number distributed and is passed separately because it need not equal
// the number of folds.
std::vector<int> fold_owners(const fold_split& split, int tasks, const task_distribution& spread) {
  std::vector<int> owners(split.order.size());
  for (int f = 0; f < split.fold_count(); ++f)
    for (int j = split.bounds[f]; j < split.bounds[f + 1]; ++j)
      owners[split.order[j]] = spread.owner(f, tasks);
  return owners;
}

// Rewinds the random source before a fold's training, so that with given folds each one starts
// from the same draws whatever was trained before it. Drawn folds carry on with the stream their
// shuffle has advanced, and parallel tasks have sources of their own, so neither is rewound. A
// source without a restart function is left as it is.
void start_fold_draws(const solve_context& context, const fold_split& split, const execution& run) {
  if (split.fold_of.empty() || run.parallel() || context.random.restart == nullptr) return;
  context.random.restart(context.random.context);
}

// In the serial mode the shuffle takes its draws from the caller's context, so it must run before
// the trainings that use the same stream. In the parallel mode it uses a separate task source.
fold_split draw_folds(const solve_context& context, int count, int fold_count,
                      const execution& run) {
  fold_split split;
  split.order.resize(static_cast<std::size_t>(count));
  if (!run.parallel()) {
    shuffle(context, split.order.data(), count);
  } else {
    const task_random_source shuffle_source(context, 0);
    shuffle(shuffle_source.context(), split.order.data(), count);
  }
  // With fold_count >= count every non-empty fold holds one sample, in shuffled
  // order, exactly as with count folds. The empty ones would each train on the
  // whole set and predict nothing: -v 2000000000 on a few samples spent 8 GB on
  // bounds and then two billion trainings, a call that never returned.
  fold_count = std::min(fold_count, count);
  // With no samples fold_count is 0 by now: bounds holds a single 0, the loop below does not run,
  // and fold_bound never divides by zero.
  split.bounds.assign(static_cast<std::size_t>(fold_count) + 1, 0);
  for (int f = 1; f <= fold_count; ++f) split.bounds[f] = fold_bound(f, count, fold_count);
  return split;
}

// Fold numbers may be any integers; they are replaced by their rank among the distinct values, so
// no fold is empty. Numbers 7, 2, 7, 9 give fold_of 1, 0, 1, 2, bounds 0, 1, 3, 4 and order 1, 0,
// 2, 3.
fold_split given_folds(const std::vector<int>& numbers) {
  std::vector<int> distinct(numbers);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  fold_split split;
  split.fold_of.resize(numbers.size());
  std::vector<int> sizes(distinct.size(), 0);
  for (std::size_t s = 0; s < numbers.size(); ++s) {
    const int f = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), numbers[s]) -
                                   distinct.begin());
    split.fold_of[s] = f;
    ++sizes[f];
  }
  split.bounds.assign(distinct.size() + 1, 0);
  for (std::size_t f = 0; f < distinct.size(); ++f)
    split.bounds[f + 1] = split.bounds[f] + sizes[f];
  split.order.resize(numbers.size());
  // Holds the next free position of each fold in order. Visiting the samples by rising index keeps
  // them in that order within their fold.
  std::vector<int> next(split.bounds.begin(), split.bounds.end() - 1);
  for (std::size_t s = 0; s < numbers.size(); ++s)
    split.order[next[split.fold_of[s]]++] = static_cast<int>(s);
  return split;
}

// The resulting set points into the vectors of training, so it is valid only while training lives
// and until the next call that refills it.
void fold_training_set(const sample_set* samples, const fold_split& split, int fold,
                       fold_training* training) {
  const int count = samples->count;
  const int begin = split.bounds[fold], end = split.bounds[fold + 1];
  training->labels.clear();
  training->targets.clear();
  training->rows.clear();
  training->weights.clear();
  // A regression set has targets and no labels; each side is copied when the set has it.
  auto take_sample = [&](int s) {
    if (samples->labels != nullptr) training->labels.push_back(samples->labels[s]);
    if (samples->targets != nullptr) training->targets.push_back(samples->targets[s]);
    training->rows.push_back(samples->rows[s]);
    if (samples->weights != nullptr) training->weights.push_back(samples->weights[s]);
  };
  // A drawn split trains in shuffled order, skipping the fold's stretch. Given folds keep the
  // samples' original order, the one a caller would get by filtering the set by hand, because the
  // order of the samples can affect a solver's result.
  if (split.fold_of.empty()) {
    for (int j = 0; j < begin; ++j) take_sample(split.order[j]);
    for (int j = end; j < count; ++j) take_sample(split.order[j]);
  } else {
    for (int s = 0; s < count; ++s)
      if (split.fold_of[s] != fold) take_sample(s);
  }
  // An empty part (a set of one sample) still has targets, none of them
  // read: the driver takes a regression set without targets for a caller's
  // mix-up, and an empty vector's data() may be null.
  double* targets = nullptr;
  if (samples->targets != nullptr)
    targets = training->targets.empty() ? samples->targets : training->targets.data();
  // Absent labels and weights stay null instead of pointing at empty vectors, so the fold's set
  // has the same parts as the whole one.
  training->set = sample_set{static_cast<int>(training->rows.size()),
                             samples->feature_count,
                             samples->labels != nullptr ? training->labels.data() : nullptr,
                             training->rows.data(),
                             samples->bias,
                             samples->weights != nullptr ? training->weights.data() : nullptr,
                             targets,
                             samples->task};
}

// Columns follow the order in which labels first appear in the whole set, which gives every fold
// the same layout whatever classes it trained on. The set must have labels.
score_layout whole_set_layout(const sample_set* samples, int solver_type) {
  score_layout layout;
  for (int i = 0; i < samples->count; ++i) {
    const int label = samples->labels[i];
    if (std::find(layout.labels.begin(), layout.labels.end(), label) == layout.labels.end())
      layout.labels.push_back(label);
  }
  layout.columns = weight_columns(static_cast<int>(layout.labels.size()), solver_type);
  return layout;
}

void predict_fold(const sample_set* samples, const fold_split& split, int fold,
                  const classifier* model, int* predicted_labels, const score_layout* layout,
                  double* scores) {
  // decision_values writes weight_columns values; a fold classifier never has
  // more classes than the whole set.
  std::vector<double> raw(std::max(1, model->nr_class));
  for (int j = split.bounds[fold]; j < split.bounds[fold + 1]; ++j) {
    const int s = split.order[j];
    if (layout == nullptr) {
      predicted_labels[s] = predict_label(model, samples->rows[s]);
      continue;
    }
    predicted_labels[s] = decision_values(model, samples->rows[s], raw.data());
    // Scores are stored row by row, one row per sample. The offset is formed in size_t because it
    // can pass the int range: 1000000 samples with 3000 columns need 3000000000 entries.
    place_scores(model, *layout, raw.data(),
                 scores + static_cast<std::size_t>(s) * static_cast<std::size_t>(layout->columns));
  }
}

void predict_fold_values(const sample_set* samples, const fold_split& split, int fold,
                         const classifier* model, double* predicted_values) {
  for (int j = split.bounds[fold]; j < split.bounds[fold + 1]; ++j) {
    const int s = split.order[j];
    // The value is written straight into the sample's entry, so the model must have one output
    // column; further values would run into the next sample's entry.
    decision_values(model, samples->rows[s], &predicted_values[s]);
  }
}

// Serial folds run in order and share the caller's context, so each continues the draws of the one
// before. Otherwise a fold draws from a source set by its index, which makes its result
// independent of the thread or process that runs it.
void run_each_fold(const solve_context& context, int fold_count, const execution& run,
                   const std::function<void(int, const solve_context&)>& fold, int folds_at_once) {
  if (!run.parallel()) {
    for (int f = 0; f < fold_count; ++f) fold(f, context);
    return;
  }
  // Here fold is called for this process's share only, so the caller has to exchange the results
  // afterwards. folds_at_once is not used on this path.
  if (run.tasks != nullptr) {
    return run_tasks_of_this_process(context, fold_count, *run.tasks,
                                     [&](int f, const solve_context& task) {
                                       const task_random_source source(task, f);
                                       fold(f, source.context());
                                     });
  }
  task_pool pool(context, run.nr_thread, std::min(fold_count, folds_at_once));
  pool.run(fold_count, [&](int f, const solve_context& task) {
    const task_random_source source(task, f);
    fold(f, source.context());
  });
}

void cross_validate(const training_request& request, const fold_split& split,
                    int* predicted_labels) {
  run_folds(request, split, predicted_labels, nullptr, nullptr);
}

void cross_validate_with_scores(const training_request& request, const fold_split& split,
                                int* predicted_labels, double* scores) {
  const score_layout layout = whole_set_layout(request.samples, request.params->solver_type);
  run_folds(request, split, predicted_labels, &layout, scores);
}

// A given split is copied and nothing is drawn, which leaves the random stream where it was.
fold_split split_for(const training_request& request, int fold_count, const fold_split* given) {
  if (given != nullptr) return *given;
  return draw_folds(context_of(request), request.samples->count, fold_count, request.run);
}

void cross_validate(const training_request& request, int fold_count, int* predicted_labels) {
  cross_validate(request,
                 draw_folds(context_of(request), request.samples->count, fold_count, request.run),
                 predicted_labels);
}

void cross_validate_with_scores(const training_request& request, int fold_count,
                                int* predicted_labels, double* scores) {
  // The layout before the draw, as before; it draws nothing.
  const score_layout layout = whole_set_layout(request.samples, request.params->solver_type);
  const fold_split split =
      draw_folds(context_of(request), request.samples->count, fold_count, request.run);
  run_folds(request, split, predicted_labels, &layout, scores);
}

void cross_validate_values(const training_request& request, const fold_split& split,
                           double* predicted_values) {
  run_folds(request, split, [&](int f, const classifier* model) {
    predict_fold_values(request.samples, split, f, model, predicted_values);
  });
  // As with labels, each process has filled in only its own folds' values so far.
  if (task_distribution* spread = request.run.tasks)
    spread->share_entries(predicted_values, sizeof(double),
                          fold_owners(split, split.fold_count(), *spread));
}

void cross_validate_values(const training_request& request, int fold_count,
                           double* predicted_values) {
  cross_validate_values(request, split_for(request, fold_count, nullptr), predicted_values);
}

#include "core/training.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/memory_check.h"
#include "core/owned.h"
#include "core/parallel_memory.h"
#include "core/task_random.h"
#include "solvers/crammer_singer.h"
#include "solvers/non_finite.h"
#include "solvers/primal_objectives.h"
#include "solvers/progress.h"
#include "solvers/svm_dual.h"
#include "solvers/task_pool.h"
#include "solvers/trust_region_newton.h"

namespace {

// Doubles the room of a label-or-size array, keeping its contents.
void grow(malloc_array<int>& array, std::size_t new_capacity) {
  void* grown = std::realloc(array.get(), new_capacity * sizeof(int));
  if (grown == nullptr) throw std::bad_alloc();  // the old block is still owned
  array.release();
  array.reset(static_cast<int*>(grown));
}

void fill_starts(int nr_class, const int* sizes, int* starts) {
  if (nr_class == 0) return;  // an empty set has no class to start
  starts[0] = 0;
  for (int k = 1; k < nr_class; ++k) starts[k] = starts[k - 1] + sizes[k - 1];
}

// The working set: the caller's rows in grouped order, labels of its own.
struct working_set {
  malloc_array<int> labels;
  malloc_array<feature_entry*> rows;
  sample_set set;

  working_set(const sample_set* samples, const int* grouped_order)
      : labels(new_malloc_array<int>(samples->count)),
        rows(new_malloc_array<feature_entry*>(samples->count)),
        set{samples->count, samples->feature_count, labels.get(), rows.get(), samples->bias} {
    for (int i = 0; i < samples->count; ++i) rows[i] = samples->rows[grouped_order[i]];
  }

  // +1 on positions [begin, end), -1 elsewhere.
  void label_one_side(int begin, int end) {
    for (int i = 0; i < set.count; ++i) labels[i] = (i >= begin && i < end) ? +1 : -1;
  }
};

// C for every class, multiplied by each factor naming its label.
std::vector<double> class_costs(const solver_params* params, int nr_class, const int* labels) {
  std::vector<double> costs(nr_class, params->C);
  for (int i = 0; i < params->weight_count; ++i) {
    const int* found = std::find(labels, labels + nr_class, params->weight_labels[i]);
    if (found == labels + nr_class) {
      emit_text(text_channel::warning, "warning: class label %d specified in weight is not found\n",
                params->weight_labels[i]);
      continue;
    }
    costs[found - labels] *= params->weights[i];
  }
  return costs;
}

// Runs one solve; a value it could not go on from is reported with the cost
// it ran at, so that -C and -v name the failing cost, and with the class
// costs when the factors made them differ from C.
template <class solve_type>
void naming_the_cost(double C, double lowest_cost, double highest_cost, solve_type solve) {
  try {
    solve();
  } catch (const non_finite_error& failure) {
    char costs[160] = "";
    if (lowest_cost != C || highest_cost != C)
      std::snprintf(costs, sizeof costs, " (class costs %g to %g)", lowest_cost, highest_cost);
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s at C = %g%s: the costs or the feature values are too large", failure.what(),
                  C, costs);
    throw non_finite_error(text);
  }
}

// The trust-region types' row blocks on a pool of their own: nr_thread
// workers, or none (inline) for one thread or inside a task.
class pool_blocks final : public row_block_executor {
 public:
  explicit pool_blocks(int nr_thread) : pool_(nr_thread) {}
  void run(int count, void (*body)(void*, int), void* context) override {
    pool_.run(count, [body, context](int b) { body(context, b); });
  }
  bool concurrent() const override { return pool_.size() > 0; }

 private:
  task_pool pool_;
};

// Where one problem starts and what it leaves (train_classifier's warm
// starts): no solution, no warm start; an empty one, a cold solve that fills
// it. earlier is the primal types' solution one cost before (empty until the
// third cost); the costs are this call's and those two solutions'.
struct problem_start {
  std::vector<double>* solution;
  std::vector<double>* earlier;
  double C, previous_C, earlier_C;

  double cost_ratio() const { return previous_C > 0 ? C / previous_C : 1; }
};

// Two predictions of the optimum at C from those at previous_C and earlier_C,
// along the line through them: linear in C (exact where w grows in
// proportion to C, at small costs) and linear in log C (closer where w
// saturates, at large costs); w is left at the best of those and the last
// optimum by the objective's value. Each candidate costs one evaluation (a
// pass over the data); on the names data the search then needs half the CG
// steps.
void predict_primal_start(function* objective, const problem_start& start, double* w) {
  const std::vector<double>& last = *start.solution;
  const std::vector<double>& before = *start.earlier;
  std::copy(last.begin(), last.end(), w);
  if (before.empty() || start.earlier_C <= 0 || start.earlier_C >= start.previous_C) return;
  const double steps[] = {
      (start.C - start.previous_C) / (start.previous_C - start.earlier_C),
      std::log(start.C / start.previous_C) / std::log(start.previous_C / start.earlier_C)};
  double best = objective->evaluate(w);
  std::vector<double> candidate(last.size());
  for (double step : steps) {
    for (std::size_t j = 0; j < last.size(); ++j)
      candidate[j] = last[j] + step * (last[j] - before[j]);
    const double value = objective->evaluate(candidate.data());
    if (value < best) {
      best = value;
      std::copy(candidate.begin(), candidate.end(), w);
    }
  }
}

template <class objective_type>
void minimize_primal(const sample_set* samples, double tolerance, double positive_cost,
                     double negative_cost, double* w, int nr_thread, problem_start start) {
  // No more threads than blocks: -n 1024 would otherwise start 1024 threads
  // for at most 64 blocks.
  std::unique_ptr<pool_blocks> blocks(
      nr_thread > 0 ? new pool_blocks(std::min(nr_thread, row_block_count(*samples))) : nullptr);
  std::unique_ptr<function> objective(
      new objective_type(samples, positive_cost, negative_cost, blocks.get()));
  trust_region_newton solver(objective.get(), tolerance, 1000);
  if (start.solution == nullptr || start.solution->empty()) {
    solver.minimize(w);
  } else {
    predict_primal_start(objective.get(), start, w);
    solver.minimize_from(w);
  }
  if (start.solution == nullptr) return;
  start.earlier->swap(*start.solution);
  start.solution->assign(w, w + samples->feature_count);
}

void solve_dual(const sample_set* samples, double* w, double tolerance, double positive_cost,
                double negative_cost, dual_loss loss, problem_start start) {
  if (start.solution == nullptr) {
    solve_svm_dual(samples, w, tolerance, positive_cost, negative_cost, loss);
    return;
  }
  std::vector<double>& alpha = *start.solution;
  if (alpha.empty()) {
    alpha.resize(static_cast<std::size_t>(samples->count));
    solve_svm_dual_with_alpha(samples, w, alpha.data(), tolerance, positive_cost, negative_cost,
                              loss);
    return;
  }
  for (double& value : alpha) value *= start.cost_ratio();
  solve_svm_dual_from_alpha(samples, w, alpha.data(), tolerance, positive_cost, negative_cost,
                            loss);
}

void solve_crammer_singer(const sample_set* samples, int nr_class, const double* costs, double eps,
                          double* w, problem_start start) {
  crammer_singer_solver solver(samples, nr_class, costs, eps, 100000);
  if (start.solution == nullptr) {
    solver.optimize(w);
    return;
  }
  std::vector<double>& alpha = *start.solution;
  if (alpha.empty()) {
    alpha.resize(static_cast<std::size_t>(samples->count) * static_cast<std::size_t>(nr_class));
    solver.optimize(w, alpha.data());
    return;
  }
  for (double& value : alpha) value *= start.cost_ratio();
  solver.optimize_from(w, alpha.data());
}

// One problem labelled +1/-1 by the solver of its type.
void dispatch_two_class(const sample_set* samples, const solver_params* params, double* w,
                        double positive_cost, double negative_cost, int nr_thread,
                        problem_start start) {
  const double tolerance = two_class_tolerance(samples, params->solver_type, params->eps);
  switch (params->solver_type) {
    case L2_LR:
      minimize_primal<l2_lr_fun>(samples, tolerance, positive_cost, negative_cost, w, nr_thread,
                                 start);
      break;
    case L2LOSS_SVM:
      minimize_primal<l2loss_svm_fun>(samples, tolerance, positive_cost, negative_cost, w,
                                      nr_thread, start);
      break;
    case L2_LS:
      minimize_primal<l2_ls_fun>(samples, tolerance, positive_cost, negative_cost, w, nr_thread,
                                 start);
      break;
    case L2_EXP:
      minimize_primal<l2_exp_fun>(samples, tolerance, positive_cost, negative_cost, w, nr_thread,
                                  start);
      break;
    // The one place a type number becomes a dual loss.
    case L2LOSS_SVM_DUAL:
      solve_dual(samples, w, tolerance, positive_cost, negative_cost, dual_loss::squared_hinge,
                 start);
      break;
    case L1LOSS_SVM_DUAL:
      solve_dual(samples, w, tolerance, positive_cost, negative_cost, dual_loss::hinge, start);
      break;
    default:
      emit_text(text_channel::warning, "Error: unknown solver_type\n");
      break;
  }
}

// One problem labelled +1/-1 (train_two_class), from start when it is given.
void solve_two_class(const sample_set* samples, const solver_params* params, double* w,
                     double positive_cost, double negative_cost, int nr_thread,
                     problem_start start) {
  naming_the_cost(params->C, std::min(positive_cost, negative_cost),
                  std::max(positive_cost, negative_cost), [&] {
                    dispatch_two_class(samples, params, w, positive_cost, negative_cost, nr_thread,
                                       start);
                  });
}

}  // namespace

void group_by_class(const sample_set* samples, int* nr_class, int** class_labels,
                    int** class_starts, int** class_sizes, int* grouped_order) {
  const int count = samples->count;
  std::size_t capacity = 16;
  malloc_array<int> labels = new_malloc_array<int>(capacity);
  malloc_array<int> sizes = new_malloc_array<int>(capacity);
  malloc_array<int> class_of = new_malloc_array<int>(count);
  int classes = 0;

  for (int i = 0; i < count; ++i) {
    const int label = samples->labels[i];
    int k = 0;
    while (k < classes && labels[k] != label) ++k;
    if (k == classes) {
      if (static_cast<std::size_t>(classes) == capacity) {
        capacity *= 2;
        grow(labels, capacity);
        grow(sizes, capacity);
      }
      labels[k] = label;
      sizes[k] = 0;
      ++classes;
    }
    ++sizes[k];
    class_of[i] = k;
  }

  // The starts serve as cursors while placing the samples, then are rebuilt.
  malloc_array<int> starts = new_malloc_array<int>(classes);
  fill_starts(classes, sizes.get(), starts.get());
  for (int i = 0; i < count; ++i) grouped_order[starts[class_of[i]]++] = i;
  fill_starts(classes, sizes.get(), starts.get());

  *nr_class = classes;
  *class_labels = labels.release();
  *class_starts = starts.release();
  *class_sizes = sizes.release();
}

classifier* train_classifier(const sample_set* samples, const solver_params* params) {
  return train_classifier(samples, params, 0);
}

classifier* train_classifier(const sample_set* samples, const solver_params* params,
                             int nr_thread) {
  return train_classifier(samples, params, nr_thread, nullptr);
}

classifier* train_classifier(const sample_set* samples, const solver_params* params, int nr_thread,
                             warm_starts* warm) {
  return train_classifier(samples, params, nr_thread, warm, 0);
}

classifier* train_classifier(const sample_set* samples, const solver_params* params, int nr_thread,
                             warm_starts* warm, int problems_at_once) {
  const bool parallel = nr_thread > 0;
  classifier_ptr model(allocate_array<classifier>(1));
  model->params = *params;
  model->nr_class = 0;
  model->nr_feature = samples->bias >= 0 ? samples->feature_count - 1 : samples->feature_count;
  model->w = nullptr;
  model->label = nullptr;
  model->bias = samples->bias;

  int nr_class = 0;
  int *labels_out, *starts_out, *sizes_out;
  malloc_array<int> grouped_order = new_malloc_array<int>(samples->count);
  group_by_class(samples, &nr_class, &labels_out, &starts_out, &sizes_out, grouped_order.get());
  malloc_array<int> labels(labels_out), starts(starts_out), sizes(sizes_out);

  // A feature count read from the data can ask for more than the machine has;
  // refused here, before any weight or work vector exists. Parallel
  // one-versus-rest tasks each hold a column and a solver's work vectors, so
  // only as many run at once as fit (core/parallel_memory.h), unless the
  // caller planned them with its own.
  const int problems = problem_count(nr_class, params->solver_type);
  if (parallel && problems_at_once == 0)
    problems_at_once = plan_parallel_training(samples, params, 1, nr_thread).problems_at_once;
  problems_at_once = parallel ? std::min(problems_at_once, problems) : 1;
  const int block_vectors =
      parallel && is_primal_type(params->solver_type) ? row_block_count(*samples) : 0;
  require_memory(
      training_dense_bytes(samples->feature_count, nr_class, params->solver_type, problems_at_once,
                           block_vectors),
      "the weight and work vectors of " + std::to_string(samples->feature_count) + " features");

  model->nr_class = nr_class;
  model->label = allocate_array<int>(nr_class);
  std::copy(labels.get(), labels.get() + nr_class, model->label);

  const std::vector<double> costs = class_costs(params, nr_class, labels.get());
  working_set work(samples, grouped_order.get());
  const std::size_t n = static_cast<std::size_t>(samples->feature_count);

  if (warm != nullptr) {
    warm->solutions.resize(static_cast<std::size_t>(problems));
    warm->earlier.resize(static_cast<std::size_t>(problems));
  }
  auto start_for = [&](int problem) {
    if (warm == nullptr) return problem_start{nullptr, nullptr, 0, 0, 0};
    return problem_start{&warm->solutions[problem], &warm->earlier[problem], params->C,
                         warm->previous_C, warm->earlier_C};
  };

  if (params->solver_type == MCSVM_CS) {
    model->w = allocate_array<double>(n * nr_class);
    for (int k = 0; k < nr_class; ++k)
      std::fill(work.labels.get() + starts[k], work.labels.get() + starts[k] + sizes[k], k);
    // One problem, one task: its sweeps stay sequential, its draws its own.
    std::unique_ptr<task_random_source> source(parallel ? new task_random_source(0) : nullptr);
    // An empty set has no class costs; the plain C stands for them.
    const auto lowest = std::min_element(costs.begin(), costs.end());
    const auto highest = std::max_element(costs.begin(), costs.end());
    naming_the_cost(params->C, costs.empty() ? params->C : *lowest,
                    costs.empty() ? params->C : *highest, [&] {
                      solve_crammer_singer(&work.set, nr_class, costs.data(), params->eps, model->w,
                                           start_for(0));
                    });
  } else if (nr_class == 2) {
    model->w = allocate_array<double>(n);
    work.label_one_side(0, sizes[0]);
    std::unique_ptr<task_random_source> source(parallel ? new task_random_source(0) : nullptr);
    solve_two_class(&work.set, params, model->w, costs[0], costs[1], nr_thread, start_for(0));
  } else if (!parallel) {
    model->w = allocate_array<double>(n * nr_class);
    std::vector<double> column(n);
    for (int i = 0; i < nr_class; ++i) {
      work.label_one_side(starts[i], starts[i] + sizes[i]);
      // The rest of the classes are one side together: they share the plain C.
      solve_two_class(&work.set, params, column.data(), costs[i], params->C, 0, start_for(i));
      for (std::size_t j = 0; j < n; ++j) model->w[j * nr_class + i] = column[j];
    }
  } else {
    // One task per class, each with labels, weights and draws of its own; the
    // rows are shared, read only. Tasks write disjoint entries of w and of the
    // starts.
    model->w = allocate_array<double>(n * nr_class);
    double* w = model->w;
    task_pool pool(nr_thread, problems_at_once);
    pool.run(nr_class, [&](int i) {
      task_random_source source(i);
      std::vector<int> side(static_cast<std::size_t>(samples->count));
      for (int k = 0; k < samples->count; ++k)
        side[k] = (k >= starts[i] && k < starts[i] + sizes[i]) ? +1 : -1;
      const sample_set set{samples->count, samples->feature_count, side.data(), work.rows.get(),
                           samples->bias};
      std::vector<double> column(n);
      solve_two_class(&set, params, column.data(), costs[i], params->C, nr_thread, start_for(i));
      for (std::size_t j = 0; j < n; ++j) w[j * nr_class + i] = column[j];
    });
  }
  if (warm != nullptr) {
    warm->earlier_C = warm->previous_C;
    warm->previous_C = params->C;
  }
  return model.release();
}

double two_class_tolerance(const sample_set* samples, int solver_type, double eps) {
  if (!is_primal_type(solver_type)) return eps;
  int positives = 0;
  for (int i = 0; i < samples->count; ++i) positives += samples->labels[i] == +1;
  const int smaller_side = std::min(positives, samples->count - positives);
  // Checked before dividing: an empty problem would otherwise give 0/0 = NaN.
  if (smaller_side == 0) return 0;
  return eps * smaller_side / samples->count;
}

void train_two_class(const sample_set* samples, const solver_params* params, double* w,
                     double positive_cost, double negative_cost) {
  train_two_class(samples, params, w, positive_cost, negative_cost, 0);
}

void train_two_class(const sample_set* samples, const solver_params* params, double* w,
                     double positive_cost, double negative_cost, int nr_thread) {
  solve_two_class(samples, params, w, positive_cost, negative_cost, nr_thread,
                  {nullptr, nullptr, 0, 0, 0});
}

#include "core/training.h"

#include <algorithm>
#include <cassert>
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
#include "core/task_distribution.h"
#include "core/task_random.h"
#include "solvers/l1_blocks.h"
#include "solvers/non_finite.h"
#include "solvers/row_blocks.h"
#include "solvers/solver_kinds.h"
#include "solvers/task_pool.h"

namespace {

// The least share of eps -s 9's tolerance falls to (regression_tolerance):
// targets a hair apart around a far mean would otherwise ask the trust region
// for a gradient below what its sums can resolve.
constexpr double regression_tolerance_floor = 1e-3;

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

// Takes the samples of weight 0 out of grouped_order, each class keeping its
// place and order, and shrinks the class sizes and starts to match; returns
// the samples kept. The dual solvers divide by C_i and never settle a
// variable boxed in [0, 0]; for the primal types the sample adds 0 to every
// sum, so leaving it out is the same problem, and the parallel row blocks
// then match those of the set without it. Without weights nothing changes.
int drop_zero_weights(const sample_set* samples, int nr_class, int* starts, int* sizes,
                      int* grouped_order) {
  if (samples->weights == nullptr) return samples->count;
  int kept = 0;
  for (int k = 0; k < nr_class; ++k) {
    const int begin = starts[k], end = starts[k] + sizes[k];
    starts[k] = kept;
    for (int i = begin; i < end; ++i)
      if (samples->weights[grouped_order[i]] > 0) grouped_order[kept++] = grouped_order[i];
    sizes[k] = kept - starts[k];
  }
  return kept;
}

// A regression set's samples of weight above 0, in set order, into order;
// their count.
int kept_in_order(const sample_set* samples, int* order) {
  int kept = 0;
  for (int i = 0; i < samples->count; ++i)
    if (samples->weights == nullptr || samples->weights[i] > 0) order[kept++] = i;
  return kept;
}

// The working set: the caller's rows (and weights) in grouped order, the
// first count of grouped_order, labels of its own; a regression set's
// targets instead of labels.
struct working_set {
  malloc_array<int> labels;  // nullptr for a regression set
  malloc_array<feature_entry*> rows;
  malloc_array<double> weights;  // nullptr for a set without weights
  malloc_array<double> targets;  // nullptr for a classification set
  sample_set set;

  working_set(const sample_set* samples, const int* grouped_order, int count)
      : labels(samples->task == task_kind::classification ? new_malloc_array<int>(count) : nullptr),
        rows(new_malloc_array<feature_entry*>(count)),
        weights(samples->weights != nullptr ? new_malloc_array<double>(count) : nullptr),
        targets(samples->task == task_kind::regression ? new_malloc_array<double>(count) : nullptr),
        set{count,         samples->feature_count, labels.get(),  rows.get(),
            samples->bias, weights.get(),          targets.get(), samples->task} {
    for (int i = 0; i < count; ++i) rows[i] = samples->rows[grouped_order[i]];
    if (samples->weights != nullptr)
      for (int i = 0; i < count; ++i) weights[i] = samples->weights[grouped_order[i]];
    if (targets)
      for (int i = 0; i < count; ++i) targets[i] = samples->targets[grouped_order[i]];
  }

  // +1 on positions [begin, end), -1 elsewhere.
  void label_one_side(int begin, int end) {
    for (int i = 0; i < set.count; ++i) labels[i] = (i >= begin && i < end) ? +1 : -1;
  }
};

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

// The row of a type that trains one problem labelled +1/-1, or nullptr.
const solver_kind_info* two_class_kind(int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  return kind != nullptr && kind->shape == problem_shape::one_against_rest ? kind : nullptr;
}

// The parallel mode's row blocks of one problem, or nullptr. Only the
// trust-region products and the L1 types' sums run by blocks, on no more
// threads than blocks: -n 1024 would otherwise start 1024 threads for at
// most 64 blocks. The trust-region types' bound needs no count of the
// non-zeros, which would be a pass over the rows on one thread.
std::unique_ptr<task_pool_executor> blocks_for(const solve_context& context,
                                               const solver_kind_info& kind,
                                               const sample_set* samples, const execution& run) {
  const int nr_thread = run.threads();
  const bool l1 = kind.family == solver_family::l1_coordinate_descent;
  if (nr_thread == 0 || !(is_primal_type(kind.type) || l1)) return nullptr;
  // Only the trust-region products know how to run distributed.
  assert(run.distributed == nullptr || !l1);
  return std::unique_ptr<task_pool_executor>(new task_pool_executor(
      context, std::min(nr_thread, l1 ? l1_block_count(samples->count) : row_block_bound(*samples)),
      run.distributed));
}

// One problem labelled +1/-1 by the solve entry of its type's row, from start
// when it is given; its summary into summary when that is not null.
void solve_two_class(const solve_context& context, const sample_set* samples,
                     const solver_params* params, double* w, double positive_cost,
                     double negative_cost, const execution& run, family_start* start,
                     solve_summary* summary, const column_view* columns = nullptr) {
  const solver_kind_info* kind = two_class_kind(params->solver_type);
  if (kind == nullptr) {
    context.emit(text_channel::warning, "Error: unknown solver_type\n");
    return;
  }
  const std::unique_ptr<task_pool_executor> blocks = blocks_for(context, *kind, samples, run);
  const double costs[] = {positive_cost, negative_cost};
  const double tolerance = two_class_tolerance(samples, kind->type, params->eps);
  const solve_problem problem{samples,      2,        costs,  params->C, tolerance,
                              blocks.get(), &context, columns};
  naming_the_cost(params->C, std::min(positive_cost, negative_cost),
                  std::max(positive_cost, negative_cost), [&] {
                    const solve_summary solved = kind->solve(*kind, problem, start, w);
                    if (summary != nullptr) *summary = solved;
                  });
}

// One problem over every class, labelled by class numbers, with the class
// costs and eps unchanged.
void solve_all_classes(const solve_context& context, const solver_kind_info& kind,
                       const sample_set* samples, int nr_class, const std::vector<double>& costs,
                       double C, double eps, double* w, family_start* start,
                       solve_summary* summary) {
  // An empty set has no class costs; the plain C stands for them.
  const auto lowest = std::min_element(costs.begin(), costs.end());
  const auto highest = std::max_element(costs.begin(), costs.end());
  const solve_problem problem{samples, nr_class, costs.data(), C, eps, nullptr, &context};
  naming_the_cost(C, costs.empty() ? C : *lowest, costs.empty() ? C : *highest, [&] {
    const solve_summary solved = kind.solve(kind, problem, start, w);
    if (summary != nullptr) *summary = solved;
  });
}

// The one regression problem of a working set with targets: cost C for every
// side of the solver's interface, the zone p, regression_tolerance (eps scaled
// to the targets' spread for -s 9), the trust-region products by row blocks in the
// parallel mode. An empty set (no sample of weight above 0) has the optimum
// w = 0, and no solver runs for it.
void solve_regression(const solve_context& context, const solver_kind_info& kind,
                      const sample_set* samples, const solver_params* params, const execution& run,
                      double* w, family_start* start, solve_summary* summary) {
  std::fill(w, w + samples->feature_count, 0.0);
  if (samples->count == 0) return;
  const std::unique_ptr<task_pool_executor> blocks = blocks_for(context, kind, samples, run);
  const double costs[] = {params->C, params->C};
  const double tolerance =
      regression_tolerance(samples, kind.type, params->eps, params->p, run.distributed);
  solve_problem problem{samples, 2, costs, params->C, tolerance, blocks.get(), &context, nullptr};
  problem.p = params->p;
  naming_the_cost(params->C, params->C, params->C, [&] {
    const solve_summary solved = kind.solve(kind, problem, start, w);
    if (summary != nullptr) *summary = solved;
  });
}

// The one-versus-rest problems the parallel mode solves at once (1 in the
// serial mode). A feature count read from the data can ask for more than the
// machine has; refused here, before any weight or work vector exists.
// Parallel one-versus-rest tasks each hold a column and a solver's work
// vectors, so only as many run at once as fit (core/parallel_memory.h),
// unless the caller planned them with its own.
int planned_problems(const training_request& request, int nr_class, int problems,
                     bool columns_needed) {
  const sample_set* samples = request.samples;
  const solver_params* params = request.params;
  const bool parallel = request.run.parallel();
  int problems_at_once = request.problems_at_once;
  int block_vectors = -1;  // not counted yet
  if (block_distribution* distribution = request.run.distributed) {
    // Every process takes part in each problem, one at a time; it holds its
    // own blocks' partial vectors, counted at the bound (no pass over rows
    // it does not hold).
    problems_at_once = 1;
    int first = 0, end = 0;
    distribution->local_blocks(row_block_bound(*samples), &first, &end);
    block_vectors = end - first;
  } else if (parallel && problems_at_once == 0) {
    const parallel_plan plan =
        plan_parallel_training(context_of(request), samples, params, 1, request.run);
    problems_at_once = plan.problems_at_once;
    block_vectors = plan.row_blocks;  // the same samples: no second pass over the rows
  }
  problems_at_once = parallel ? std::min(problems_at_once, problems) : 1;
  if (block_vectors < 0) {
    block_vectors = 0;
    if (parallel && is_primal_type(params->solver_type)) {
      // The count's pass over the rows on the run's threads: on one, a tenth of a
      // second on 5 * 10^7 non-zeros.
      task_pool_executor counting(context_of(request), request.run.threads());
      block_vectors = row_block_count(*samples, &counting);
    }
  }
  const column_view_memory view =
      columns_needed ? training_column_view(samples, params->solver_type) : column_view_memory{};
  require_memory(training_dense_bytes(samples->feature_count, nr_class, params->solver_type,
                                      problems_at_once, block_vectors) +
                     view.bytes,
                 "the weight and work vectors of " + std::to_string(samples->feature_count) +
                     " features" + view.named);
  return problems_at_once;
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

const solve_context& context_of(const training_request& request) {
  static const solve_context root;
  return request.context != nullptr ? *request.context : root;
}

std::vector<double> class_costs(const solve_context& context, const solver_params* params,
                                int nr_class, const int* labels) {
  std::vector<double> costs(nr_class, params->C);
  for (int i = 0; i < params->weight_count; ++i) {
    const int* found = std::find(labels, labels + nr_class, params->weight_labels[i]);
    if (found == labels + nr_class) {
      context.emit(text_channel::warning,
                   "warning: class label %d specified in weight is not found\n",
                   params->weight_labels[i]);
      continue;
    }
    costs[found - labels] *= params->weights[i];
  }
  return costs;
}

execution execution_of_threads(int nr_thread) {
  if (nr_thread == 0) return execution{};
  return execution{execution_mode::parallel, nr_thread};
}

namespace {

// The regression route: one problem on the targets of the samples of weight
// above 0, in their order; the model has no classes and one weight column.
classifier* train_regression(const training_request& request, const solver_kind_info& kind,
                             classifier_ptr model) {
  const solve_context& context = context_of(request);
  const sample_set* samples = request.samples;
  assert(samples->task == task_kind::regression &&
         (samples->targets != nullptr || samples->count == 0));
  planned_problems(request, 0, 1, false);
  // The kept samples in their order: the parallel row blocks then match those
  // of the set without the samples of weight 0, as in the classification route.
  malloc_array<int> kept_order = new_malloc_array<int>(samples->count);
  const int kept = kept_in_order(samples, kept_order.get());
  working_set work(samples, kept_order.get(), kept);

  warm_starts* warm = request.starts;
  if (warm != nullptr && warm->problems.empty()) warm->problems.push_back(kind.new_start());
  std::vector<solve_summary>* summaries = request.summaries;
  if (summaries != nullptr) summaries->assign(1, solve_summary{});

  model->w = allocate_array<double>(static_cast<std::size_t>(samples->feature_count));
  // One problem, one task: its draws are task 0's, as a two-class problem's.
  std::unique_ptr<task_random_source> source(
      request.run.parallel() ? new task_random_source(context, 0) : nullptr);
  solve_regression(source ? source->context() : context, kind, &work.set, request.params,
                   request.run, model->w, warm != nullptr ? warm->problems[0].get() : nullptr,
                   summaries != nullptr ? &(*summaries)[0] : nullptr);
  return model.release();
}

}  // namespace

classifier* train_classifier(const training_request& request) {
  const solve_context& context = context_of(request);
  const sample_set* samples = request.samples;
  const solver_params* params = request.params;
  const bool parallel = request.run.parallel();
  const int nr_thread = request.run.threads();
  warm_starts* warm = request.starts;
  classifier_ptr model(allocate_array<classifier>(1));
  model->params = *params;
  model->nr_class = 0;
  model->nr_feature = samples->bias >= 0 ? samples->feature_count - 1 : samples->feature_count;
  model->w = nullptr;
  model->label = nullptr;
  model->bias = samples->bias;
  model->class_names = nullptr;
  model->sigmoid = nullptr;

  const solver_kind_info* kind = find_solver_kind(params->solver_type);
  if (kind != nullptr && kind->shape == problem_shape::regression)
    return train_regression(request, *kind, std::move(model));
  // The front ends build a regression set exactly for a regression type.
  assert(samples->task == task_kind::classification);

  int nr_class = 0;
  int *labels_out, *starts_out, *sizes_out;
  malloc_array<int> grouped_order = new_malloc_array<int>(samples->count);
  group_by_class(samples, &nr_class, &labels_out, &starts_out, &sizes_out, grouped_order.get());
  malloc_array<int> labels(labels_out), starts(starts_out), sizes(sizes_out);

  const int problems = problem_count(nr_class, params->solver_type);
  // The L1 types sweep the samples by feature: one view serves every problem
  // of the training, and every cost of a search (kept with its starts).
  const bool l1 = kind != nullptr && kind->family == solver_family::l1_coordinate_descent;
  const bool columns_needed = l1 && (warm == nullptr || !warm->columns);
  const int problems_at_once = planned_problems(request, nr_class, problems, columns_needed);

  model->nr_class = nr_class;
  model->label = allocate_array<int>(nr_class);
  std::copy(labels.get(), labels.get() + nr_class, model->label);

  const std::vector<double> costs = class_costs(context, params, nr_class, labels.get());
  const int kept =
      drop_zero_weights(samples, nr_class, starts.get(), sizes.get(), grouped_order.get());
  working_set work(samples, grouped_order.get(), kept);
  const std::size_t n = static_cast<std::size_t>(samples->feature_count);

  std::unique_ptr<column_view> own_columns;
  if (columns_needed) own_columns.reset(new column_view(make_column_view(work.set)));
  if (columns_needed && warm != nullptr) warm->columns = std::move(own_columns);
  const column_view* columns = !l1           ? nullptr
                               : own_columns ? own_columns.get()
                                             : warm->columns.get();
  if (warm != nullptr && warm->problems.empty() && kind != nullptr) {
    for (int problem = 0; problem < problems; ++problem)
      warm->problems.push_back(kind->new_start());
  }
  auto start_for = [&](int problem) {
    return warm == nullptr || kind == nullptr ? nullptr : warm->problems[problem].get();
  };
  std::vector<solve_summary>* summaries = request.summaries;
  if (summaries != nullptr) summaries->assign(kind == nullptr ? 0 : problems, solve_summary{});
  auto summary_for = [&](int problem) {
    return summaries == nullptr || kind == nullptr ? nullptr : &(*summaries)[problem];
  };

  if (kind != nullptr && kind->shape == problem_shape::all_classes) {
    model->w = allocate_array<double>(n * nr_class);
    for (int k = 0; k < nr_class; ++k)
      std::fill(work.labels.get() + starts[k], work.labels.get() + starts[k] + sizes[k], k);
    // One problem, one task: its sweeps stay sequential, its draws its own.
    std::unique_ptr<task_random_source> source(parallel ? new task_random_source(context, 0)
                                                        : nullptr);
    solve_all_classes(source ? source->context() : context, *kind, &work.set, nr_class, costs,
                      params->C, params->eps, model->w, start_for(0), summary_for(0));
  } else if (nr_class == 2) {
    model->w = allocate_array<double>(n);
    work.label_one_side(0, sizes[0]);
    std::unique_ptr<task_random_source> source(parallel ? new task_random_source(context, 0)
                                                        : nullptr);
    solve_two_class(source ? source->context() : context, &work.set, params, model->w, costs[0],
                    costs[1], request.run, start_for(0), summary_for(0), columns);
  } else if (!parallel) {
    model->w = allocate_array<double>(n * nr_class);
    std::vector<double> column(n);
    for (int i = 0; i < nr_class; ++i) {
      work.label_one_side(starts[i], starts[i] + sizes[i]);
      // The rest of the classes are one side together: they share the plain C.
      solve_two_class(context, &work.set, params, column.data(), costs[i], params->C, request.run,
                      start_for(i), summary_for(i), columns);
      for (std::size_t j = 0; j < n; ++j) model->w[j * nr_class + i] = column[j];
    }
  } else {
    // One task per class, each with labels, weights and draws of its own; the
    // rows are shared, read only. Tasks write disjoint entries of w and of the
    // starts.
    model->w = allocate_array<double>(n * nr_class);
    double* w = model->w;
    execution class_run = request.run;
    class_run.tasks = nullptr;  // a class is one process's alone
    const auto train_class = [&](int i, const solve_context& task) {
      task_random_source source(task, i);
      std::vector<int> side(static_cast<std::size_t>(kept));
      for (int k = 0; k < kept; ++k)
        side[k] = (k >= starts[i] && k < starts[i] + sizes[i]) ? +1 : -1;
      const sample_set set{kept,          samples->feature_count, side.data(), work.rows.get(),
                           samples->bias, work.weights.get()};
      std::vector<double> column(n);
      solve_two_class(source.context(), &set, params, column.data(), costs[i], params->C, class_run,
                      start_for(i), summary_for(i), columns);
      for (std::size_t j = 0; j < n; ++j) w[j * nr_class + i] = column[j];
    };
    if (task_distribution* spread = request.run.tasks) {
      // The classes spread over processes that each hold the set: each
      // trains its own, and the columns meet.
      run_tasks_of_this_process(context, nr_class, *spread, train_class);
      std::vector<int> owners(n * static_cast<std::size_t>(nr_class));
      for (std::size_t j = 0; j < owners.size(); ++j)
        owners[j] =
            spread->owner(static_cast<int>(j % static_cast<std::size_t>(nr_class)), nr_class);
      spread->share_entries(w, sizeof(double), owners);
    } else {
      task_pool pool(context, nr_thread, problems_at_once);
      pool.run(nr_class, train_class);
    }
  }
  return model.release();
}

int distinct_label_count(const sample_set* samples) {
  std::vector<int> labels;
  for (int i = 0; i < samples->count; ++i)
    if (std::find(labels.begin(), labels.end(), samples->labels[i]) == labels.end())
      labels.push_back(samples->labels[i]);
  return static_cast<int>(labels.size());
}

std::vector<int> working_set_order(const sample_set* samples) {
  std::vector<int> order(static_cast<std::size_t>(samples->count));
  if (samples->task == task_kind::regression) {
    order.resize(static_cast<std::size_t>(kept_in_order(samples, order.data())));
    return order;
  }
  int nr_class = 0;
  int *labels_out, *starts_out, *sizes_out;
  group_by_class(samples, &nr_class, &labels_out, &starts_out, &sizes_out, order.data());
  malloc_array<int> labels(labels_out), starts(starts_out), sizes(sizes_out);
  order.resize(static_cast<std::size_t>(
      drop_zero_weights(samples, nr_class, starts.get(), sizes.get(), order.data())));
  return order;
}

long long nonzero_weight_count(const classifier* model) {
  const long long entries = static_cast<long long>(weight_rows(model->nr_feature, model->bias)) *
                            weight_columns(model->nr_class, model->params.solver_type);
  return entries - std::count(model->w, model->w + entries, 0.0);
}

double two_class_tolerance(const sample_set* samples, int solver_type, double eps) {
  if (!is_primal_type(solver_type) || is_regression_type(solver_type)) return eps;
  // The sides are summed weights: weight k must ask what k copies ask, and
  // the gradient at 0 it is measured against grows by the weights as well.
  // Without weights the sums are the counts, exact in a double, so the
  // tolerance keeps its bits.
  double positives = 0, negatives = 0;
  for (int i = 0; i < samples->count; ++i) {
    const double weight = samples->weights != nullptr ? samples->weights[i] : 1;
    (samples->labels[i] == +1 ? positives : negatives) += weight;
  }
  const double smaller_side = std::min(positives, negatives);
  // Checked before dividing: an empty problem would otherwise give 0/0 = NaN.
  if (smaller_side == 0) return 0;
  return eps * smaller_side / (positives + negatives);
}

namespace {

// sum_i w_i max(0, |y_i - shift| - p) sign(y_i - shift) x_i, -1/(2C) times
// -s 9's gradient at w = 0 for the targets less shift, into g; its norm.
// Distributed, the rows are added in the same order, each process adding
// the run of rows it holds onto what the ones before it passed on.
double zone_gradient_norm(const sample_set& samples, double shift, double p, std::vector<double>& g,
                          block_distribution* distribution) {
  std::fill(g.begin(), g.end(), 0.0);
  auto add_rows = [&](double* sum) {
    for (int i = 0; i < samples.count; ++i) {
      if (samples.rows[i] == nullptr) continue;  // distributed: another process's row
      const double r = samples.targets[i] - shift;
      const double outside = std::fabs(r) - p;
      if (!(outside > 0)) continue;
      const double u = weighted_cost(samples, i, std::copysign(outside, r));
      for (const feature_entry* x = samples.rows[i]; x->index != -1; ++x)
        sum[x->index - 1] += u * x->value;
    }
  };
  if (distribution == nullptr) {
    add_rows(g.data());
  } else {
    const int n = static_cast<int>(g.size());
    distribution->chain(g.data(), n, n, [&](double* running, int, int) { add_rows(running); });
  }
  double sum = 0;
  for (double value : g) sum += value * value;
  return std::sqrt(sum);
}

}  // namespace

double regression_tolerance(const sample_set* samples, int solver_type, double eps, double p,
                            block_distribution* distribution) {
  if (!is_primal_type(solver_type) || samples->count == 0) return eps;
  // In f'(0) = -2 sum_i C_i y_i x_i (p = 0) the targets' mean m adds up
  // coherently, along sum_i C_i x_i, while their deviations from it largely
  // cancel: against |f'(0)| the plain rule measured what is left to do by the
  // work of fitting m alone, and targets of mean 6 stopped with relative
  // objective gaps up to 1e-3 at -e 1e-4. Against the centred targets'
  // gradient every shift of the targets is asked the same: the classification
  // types' eps * min(pos,neg)/l mends the same growth of |f'(0)| by an
  // unbalanced side.
  double weight_sum = 0, weighted_targets = 0;
  for (int i = 0; i < samples->count; ++i) {
    const double weight = samples->weights != nullptr ? samples->weights[i] : 1;
    weight_sum += weight;
    weighted_targets += weight * samples->targets[i];
  }
  const double mean = weighted_targets / weight_sum;
  // A weighted mean of 0 keeps the plain rule's bits: nothing to take out.
  if (mean == 0) return eps;
  std::vector<double> g(static_cast<std::size_t>(samples->feature_count));
  const double plain = zone_gradient_norm(*samples, 0, p, g, distribution);
  const double centred = zone_gradient_norm(*samples, mean, p, g, distribution);
  // plain 0: w = 0 is the optimum and any tolerance stops at once. centred
  // 0 (the targets all within p of their mean) is the floor, where targets
  // ever closer together lead: at eps itself such a set, all mean, stopped
  // as far off as the mean-dominated sets the rule is for.
  if (!(plain > 0)) return eps;
  const double ratio = centred / plain;
  return eps * std::min(1.0, std::max(ratio, regression_tolerance_floor));
}

void train_two_class(const training_request& request, double* w, double positive_cost,
                     double negative_cost) {
  solve_two_class(context_of(request), request.samples, request.params, w, positive_cost,
                  negative_cost, request.run, nullptr, nullptr);
}

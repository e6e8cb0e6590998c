/*
 * Trains one classifier per call at a given cost, keeping between calls what the next one can
 * reuse. The constructor groups the rows by class once. Each train call then relabels those same
 * rows +1/-1 for one two-class problem after another, solves each through solve_problem and
 * interleaves the weight columns in the model. solve_problem reads a problem's stored solution as
 * its start and overwrites it with the new one, so the order of calls affects where the solvers
 * begin.
 */
#include "core/warm_training.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/owned.h"
#include "core/task_random.h"
#include "core/training.h"
#include "solvers/primal_objectives.h"
#include "solvers/progress.h"
#include "solvers/svm_dual.h"
#include "solvers/trust_region_newton.h"

namespace {

// C for every class, times each factor naming its label, with the driver's
// warning for a factor whose label is not in the data.
std::vector<double> class_costs(const solver_params& params, double C,
                                const std::vector<int>& labels) {
  // Factors multiply, so a label named twice gets both: C = 2 with factors 3 and 0.5 costs 3.
  std::vector<double> costs(labels.size(), C);
  for (int i = 0; i < params.weight_count; ++i) {
    auto found = std::find(labels.begin(), labels.end(), params.weight_labels[i]);
    if (found == labels.end()) {
      emit_text(text_channel::warning, "warning: class label %d specified in weight is not found\n",
                params.weight_labels[i]);
      continue;
    }
    costs[found - labels.begin()] *= params.weights[i];
  }
  return costs;
}

// When warm, w is input as well as output, so the caller must have put the start there first.
template <class objective_type>
void minimize_warm(const sample_set* set, double tolerance, double positive_cost,
                   double negative_cost, bool warm, double* w) {
  objective_type objective(set, positive_cost, negative_cost);
  trust_region_newton solver(&objective, tolerance, 1000);
  if (warm)
    solver.minimize_from(w);
  else
    solver.minimize(w);
}

// One two-class problem labelled +1/-1; solution holds the start (empty: none)
// and receives the new solution; w receives the weights.
void solve_problem(const sample_set* set, const solver_params& params, double positive_cost,
                   double negative_cost, double cost_ratio, std::vector<double>* solution,
                   double* w) {
  const double tolerance = two_class_tolerance(set, params.solver_type, params.eps);
  // Emptiness is the only mark of a first solve; storing a solution makes the next call warm.
  const bool warm = !solution->empty();
  const std::size_t n = static_cast<std::size_t>(set->feature_count);
  switch (params.solver_type) {
    case L1LOSS_SVM_DUAL:
    case L2LOSS_SVM_DUAL: {
      const dual_loss loss =
          params.solver_type == L1LOSS_SVM_DUAL ? dual_loss::hinge : dual_loss::squared_hinge;
      if (!warm) {
        solution->resize(static_cast<std::size_t>(set->count));
        solve_svm_dual_with_alpha(set, w, solution->data(), tolerance, positive_cost, negative_cost,
                                  loss);
      } else {
        // A class's bound grows by the same ratio, as its factor is fixed: from C = 0.5 to 2 the
        // ratio is 4, and an alpha at the bound 0.5 lands on the new bound 2.
        for (double& alpha : *solution) alpha *= cost_ratio;
        solve_svm_dual_from_alpha(set, w, solution->data(), tolerance, positive_cost, negative_cost,
                                  loss);
      }
      return;
    }
    case L2_LR:
    case L2LOSS_SVM:
    case L2_LS:
    case L2_EXP:
      // Weights are taken over unscaled, unlike the dual variables. The copy is needed because w
      // is a buffer shared by all problems and may still hold another one's weights.
      if (warm) std::copy(solution->begin(), solution->end(), w);
      if (params.solver_type == L2_LR)
        minimize_warm<l2_lr_fun>(set, tolerance, positive_cost, negative_cost, warm, w);
      else if (params.solver_type == L2LOSS_SVM)
        minimize_warm<l2loss_svm_fun>(set, tolerance, positive_cost, negative_cost, warm, w);
      else if (params.solver_type == L2_LS)
        minimize_warm<l2_ls_fun>(set, tolerance, positive_cost, negative_cost, warm, w);
      else
        minimize_warm<l2_exp_fun>(set, tolerance, positive_cost, negative_cost, warm, w);
      solution->assign(w, w + n);
      return;
    default:
      emit_text(text_channel::warning, "Error: unknown solver_type\n");
  }
}

}  // namespace

warm_trainer::warm_trainer(const sample_set* samples, const solver_params* params, int nr_thread)
    : samples_(samples), params_(*params), nr_thread_(nr_thread) {
  // This type isn't split into two-class problems, so the grouping stays empty and train must
  // branch off before using it.
  if (params->solver_type == MCSVM_CS) return;
  int *labels, *starts, *sizes;
  std::vector<int> grouped(static_cast<std::size_t>(samples->count));
  group_by_class(samples, &nr_class_, &labels, &starts, &sizes, grouped.data());
  // The owners free the three arrays when the constructor ends, after the copies below.
  malloc_array<int> own_labels(labels), own_starts(starts), own_sizes(sizes);
  labels_.assign(labels, labels + nr_class_);
  starts_.assign(starts, starts + nr_class_);
  sizes_.assign(sizes, sizes + nr_class_);
  rows_.resize(grouped.size());
  // Only row pointers are reordered; the entries stay in the caller's set. With grouped = 0 2 1 3,
  // class 0 holds samples 0 and 2, with start 0 and size 2.
  for (std::size_t i = 0; i < grouped.size(); ++i) rows_[i] = samples->rows[grouped[i]];
  // Two classes share one problem; three classes need three.
  solutions_.resize(nr_class_ == 2 ? 1 : static_cast<std::size_t>(nr_class_));
}

classifier* warm_trainer::train(double C) {
  solver_params params = params_;
  params.C = C;
  if (params.solver_type == MCSVM_CS)
    return nr_thread_ > 0 ? train_classifier(samples_, &params, nr_thread_)
                          : train_classifier(samples_, &params);

  classifier_ptr model(allocate_array<classifier>(1));
  model->params = params;
  // Count and pointers are cleared before anything is allocated, so that a model abandoned halfway
  // can be released.
  model->nr_class = 0;
  // feature_count includes the bias column: 5 with a bias gives 4 features, without one 5.
  model->nr_feature = samples_->bias >= 0 ? samples_->feature_count - 1 : samples_->feature_count;
  model->w = nullptr;
  model->label = nullptr;
  model->bias = samples_->bias;
  model->label = allocate_array<int>(nr_class_);
  model->nr_class = nr_class_;
  std::copy(labels_.begin(), labels_.end(), model->label);

  const std::vector<double> costs = class_costs(params, C, labels_);
  const std::size_t n = static_cast<std::size_t>(samples_->feature_count);
  const int columns = weight_columns(nr_class_, params.solver_type);
  model->w = allocate_array<double>(n * static_cast<std::size_t>(columns));
  std::vector<int> side(rows_.size());
  // The set points at side, so rewriting side in the loop relabels it for each problem.
  const sample_set set{samples_->count, samples_->feature_count, side.data(), rows_.data(),
                       samples_->bias};
  std::vector<double> column(n);
  for (int b = 0; b < static_cast<int>(solutions_.size()); ++b) {
    // Two classes: class 0 against class 1; otherwise class b against the rest,
    // whose side shares the plain C.
    for (int k = 0; k < samples_->count; ++k)
      side[k] = (k >= starts_[b] && k < starts_[b] + sizes_[b]) ? +1 : -1;
    const double negative_cost = nr_class_ == 2 ? costs[1] : C;
    std::unique_ptr<task_random_source> source(nr_thread_ > 0 ? new task_random_source(b)
                                                              : nullptr);
    solve_problem(&set, params, costs[b], negative_cost, previous_C_ > 0 ? C / previous_C_ : 1,
                  &solutions_[b], column.data());
    // Weights lie feature by feature: with 3 columns, feature row 2 of problem 1 is w[7].
    for (std::size_t j = 0; j < n; ++j) model->w[j * columns + b] = column[j];
  }
  // Updated only after the loop, since every problem's ratio needs the old cost.
  previous_C_ = C;
  return model.release();
}

#include "solvers/records.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>

int weight_columns(int nr_class, int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  if (kind != nullptr && kind->columns == column_rule::one_column) return 1;
  const bool per_class = kind != nullptr && kind->columns == column_rule::one_per_class;
  return nr_class == 2 && !per_class ? 1 : nr_class;
}

int weight_rows(int nr_feature, double bias) {
  assert(bias < 0 || nr_feature < INT_MAX);  // the readers refuse such a model
  return bias >= 0 ? nr_feature + 1 : nr_feature;
}

bool is_primal_type(int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  return kind != nullptr && kind->family == solver_family::trust_region;
}

bool is_regression_type(int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  return kind != nullptr && kind->shape == problem_shape::regression;
}

int problem_count(int nr_class, int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  const bool multi_class = kind != nullptr && (kind->shape == problem_shape::all_classes ||
                                               kind->shape == problem_shape::regression);
  return multi_class || nr_class == 2 ? 1 : nr_class;
}

const char* validate_params(const sample_set* /*samples*/, const solver_params* params) {
  if (params->eps <= 0) return "eps <= 0";
  if (params->C <= 0) return "C <= 0";
  if (find_solver_kind(params->solver_type) == nullptr) return "unknown solver type";
  // NaN passes the two comparisons above. A NaN tolerance is never met and a
  // NaN or infinite cost turns every weight into NaN; an infinite tolerance
  // (still "not given" for an unknown type, hence tested after the type)
  // stops every solver before its first step.
  if (!std::isfinite(params->eps)) return "eps is not a finite number";
  if (!std::isfinite(params->C)) return "C is not a finite number";
  // -p: a negative zone has no meaning (every residual would cost more than
  // itself), and a NaN or infinite one makes every loss 0 or NaN.
  if (params->p < 0) return "p < 0";
  if (!std::isfinite(params->p)) return "p is not a finite number";
  // A zero factor makes a class cost 0, and the squared-hinge dual's diagonal
  // 0.5 / cost then divides by zero; negative and NaN factors are as meaningless.
  for (int i = 0; i < params->weight_count; ++i)
    if (!(params->weights[i] > 0) || !std::isfinite(params->weights[i]))
      return "class weight must be a positive number";
  // Each factor finite, their product with C not: -c 1e300 -w1 1e300 trained
  // on an infinite cost and printed "Objective value = -nan"; a product that
  // underflows to 0 is the zero cost the rule above prevents. Multiplied in
  // the order the training driver multiplies them.
  for (int i = 0; i < params->weight_count; ++i) {
    double cost = params->C;
    for (int j = 0; j < params->weight_count; ++j)
      if (params->weight_labels[j] == params->weight_labels[i]) cost *= params->weights[j];
    if (!(cost > 0) || !std::isfinite(cost))
      return "C times the class weights of a label is not a positive finite number";
  }
  return nullptr;
}

void release_classifier(classifier* model) {
  if (model == nullptr) return;
  std::free(model->w);
  std::free(model->label);
  if (model->class_names != nullptr)
    for (int k = 0; k < model->nr_class; ++k) std::free(model->class_names[k]);
  std::free(model->class_names);
  std::free(model->sigmoid);
  std::free(model);
}

void release_params(solver_params* params) {
  std::free(params->weight_labels);
  std::free(params->weights);
}

int classifier_nr_feature(const classifier* model) { return model->nr_feature; }

int classifier_nr_class(const classifier* model) { return model->nr_class; }

void classifier_labels(const classifier* model, int* out) {
  if (model->label == nullptr) return;
  for (int k = 0; k < model->nr_class; ++k) out[k] = model->label[k];
}

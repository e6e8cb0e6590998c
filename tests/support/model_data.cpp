/*
 * Builds a classifier by hand in the core's own allocations, copying labels and weights so that
 * the model keeps no pointer into the caller's vectors.
 */
#include "support/model_data.h"

#include <algorithm>

classifier_ptr make_classifier(int type, const std::vector<int>& labels, int nr_feature,
                               double bias, const std::vector<double>& w) {
  classifier_ptr model(allocate_array<classifier>(1));
  *model = classifier{};
  model->params.solver_type = type;
  model->params.eps = 0.01;
  model->params.C = 1;
  model->nr_class = static_cast<int>(labels.size());
  model->nr_feature = nr_feature;
  model->bias = bias;
  model->label = allocate_array<int>(labels.size());
  std::copy(labels.begin(), labels.end(), model->label);
  model->w = allocate_array<double>(w.size());
  std::copy(w.begin(), w.end(), model->w);
  return model;
}

classifier_ptr make_regression_model(int type, int nr_feature, double bias,
                                     const std::vector<double>& w) {
  classifier_ptr model = make_classifier(type, {}, nr_feature, bias, w);
  // The empty label list already gave nr_class 0; the array allocated for it is released and
  // nulled, leaving no dangling pointer.
  std::free(model->label);
  model->label = nullptr;
  return model;
}

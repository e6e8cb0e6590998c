/*
 * Scores one sparse row against a linear model's weight matrix and turns the scores into a label,
 * a value or probabilities. compute_scores fills one raw score per weight column, and decide picks
 * the label from those raw scores. The caller's buffer doubles as working space, so it must have
 * room for every column.
 */
#include "core/prediction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/prediction_rules.h"

namespace {

// Fills values[0 .. columns - 1] with the row's scores and returns columns.
int compute_scores(const classifier* model, const feature_entry* row, double* values) {
  const int n = weight_rows(model->nr_feature, model->bias);
  const int columns = weight_columns(model->nr_class, model->params.solver_type);
  for (int k = 0; k < columns; ++k) values[k] = 0;
  for (const feature_entry* entry = row; entry->index != -1; ++entry) {
    if (entry->index > n) continue;
    // Weights lie feature by feature: with 3 columns, feature 2 starts at w + 3. The cast comes
    // before the product, which is therefore computed in size_t and not in int.
    const double* weights = model->w + static_cast<std::size_t>(entry->index - 1) * columns;
    for (int k = 0; k < columns; ++k) values[k] += entry->value * weights[k];
  }
  return columns;
}

int decide(const classifier* model, const double* scores) {
  if (model->nr_class == 2) return scores[0] > 0 ? model->label[0] : model->label[1];
  if (model->nr_class <= 0) return 0;  // no label array to read
  // Comparisons with NaN are false, so a NaN in scores[0] leaves column 0 the winner.
  int best = 0;
  for (int k = 1; k < model->nr_class; ++k)
    if (scores[k] > scores[best]) best = k;
  return model->label[best];
}

}  // namespace

int decision_values(const classifier* model, const feature_entry* row, double* values) {
  compute_scores(model, row, values);
  return decide(model, values);
}

int predict_label(const classifier* model, const feature_entry* row) {
  // A regression model has a column but no class: nr_class alone would leave
  // its score no room.
  const int columns = weight_columns(model->nr_class, model->params.solver_type);
  std::vector<double> scores(std::max(model->nr_class, columns));
  return decision_values(model, row, scores.data());
}

double predict_value(const classifier* model, const feature_entry* row) {
  // Room for a single score: the model must have exactly one weight column.
  double value;
  compute_scores(model, row, &value);
  return value;
}

int predict_probabilities(const classifier* model, const feature_entry* row, double* out) {
  if (probability_refusal(model) != nullptr) return 0;
  const int columns = compute_scores(model, row, out);
  // Taken before the scores are overwritten, because the sigmoids can disagree with it: a
  // two-class score of 0.1 with A = -1, B = 1 gives label[0], yet p = 1 / (1 + exp(0.9)), about
  // 0.29.
  const int label = decide(model, out);
  const solver_kind_info* kind = find_solver_kind(model->params.solver_type);
  if (kind != nullptr && kind->probabilities) {
    for (int k = 0; k < columns; ++k) out[k] = 1 / (1 + std::exp(-out[k]));
  } else {
    const double* sigmoid = model->sigmoid;
    for (int k = 0; k < columns; ++k)
      out[k] = 1 / (1 + std::exp(sigmoid[2 * k] * out[k] + sigmoid[2 * k + 1]));
  }
  if (model->nr_class == 2) {
    out[1] = 1 - out[0];
  } else {
    double sum = 0;
    for (int k = 0; k < model->nr_class; ++k) sum += out[k];
    for (int k = 0; k < model->nr_class; ++k) out[k] /= sum;
  }
  return label;
}

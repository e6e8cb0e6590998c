#include "core/prediction_batch.h"

#include "core/prediction.h"

namespace {

int score_count_of(const classifier* model, batch_scores scores) {
  switch (scores) {
    case batch_scores::decision_values:
      return weight_columns(model->nr_class, model->params.solver_type);
    case batch_scores::probabilities:
      return model->nr_class;
    case batch_scores::none:
    default:
      return 0;
  }
}

}  // namespace

// Two values at least: the probabilities of a two-class model.
batch_predictor::batch_predictor(const classifier* model, batch_scores scores)
    : model_(model),
      kind_(scores),
      score_count_(score_count_of(model, scores)),
      values_(static_cast<std::size_t>(model->nr_class > 2 ? model->nr_class : 2)) {}

// Without scores the label still comes from decision_values: the label
// predict_label gives, without its scratch array per row.
int batch_predictor::predict(const feature_entry* fitted_row) {
  if (kind_ == batch_scores::probabilities)
    return predict_probabilities(model_, fitted_row, values_.data());
  return decision_values(model_, fitted_row, values_.data());
}

fitted_sample_rows::fitted_sample_rows(const classifier* model, const sample_set& samples)
    : samples_(samples), fit_(row_fit_for(model)) {
  std::size_t longest_row = 0;
  for (int s = 0; s < samples.count; ++s) {
    std::size_t length = 0;
    while (samples.rows[s][length].index != -1) ++length;
    if (length > longest_row) longest_row = length;
  }
  row_.resize(fitted_row_capacity(longest_row, fit_));
}

const feature_entry* fitted_sample_rows::operator()(std::size_t s) {
  fit_row(fit_, samples_.rows[s], row_.data());
  return row_.data();
}

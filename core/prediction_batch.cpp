#include "core/prediction_batch.h"

#include <algorithm>

#include "core/prediction.h"
#include "solvers/task_pool.h"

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
    : fitted_sample_rows(model, samples, 0, static_cast<std::size_t>(samples.count)) {}

fitted_sample_rows::fitted_sample_rows(const classifier* model, const sample_set& samples,
                                       std::size_t first, std::size_t last)
    : samples_(samples), fit_(row_fit_for(model)) {
  std::size_t longest_row = 0;
  for (std::size_t s = first; s < last; ++s) {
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

std::size_t prediction_chunk_rows(int score_count) {
  return std::max<std::size_t>(1, 8192 / (1 + static_cast<std::size_t>(score_count)));
}

std::size_t predict_in_chunks(const solve_context& context, int nr_thread, std::size_t count,
                              std::size_t chunk_rows, const prediction_chunk& chunk,
                              std::FILE* output) {
  const std::size_t chunks = (count + chunk_rows - 1) / chunk_rows;
  // No more threads than chunks: a small file starts no idle workers.
  task_pool pool(context, nr_thread, static_cast<int>(std::min<std::size_t>(chunks, 1 << 30)));
  // Enough chunks a round that a slow one does not leave the other threads
  // idle for long, few enough that a round's text stays small.
  const std::size_t window = 4 * static_cast<std::size_t>(std::max(1, pool.size()));
  std::vector<std::string> texts(std::min(window, chunks));
  std::vector<std::size_t> correct(texts.size());
  std::size_t total = 0;
  for (std::size_t round = 0; round < chunks; round += window) {
    const std::size_t in_round = std::min(window, chunks - round);
    pool.run(static_cast<int>(in_round), [&](int task, const solve_context& task_context) {
      const std::size_t first = (round + static_cast<std::size_t>(task)) * chunk_rows;
      std::string& text = texts[static_cast<std::size_t>(task)];
      text.clear();
      correct[static_cast<std::size_t>(task)] =
          chunk(task_context, first, std::min(count, first + chunk_rows), &text);
    });
    for (std::size_t k = 0; k < in_round; ++k) {
      std::fwrite(texts[k].data(), 1, texts[k].size(), output);
      total += correct[k];
    }
  }
  return total;
}

// The loop of predict and kelp-predict over a batch of test rows: each row's
// label and scores, and the count of rows that got their given label. The
// front ends bring the rows in, fitted to the model (core/prediction_rules.h),
// and take the results out.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/prediction_rules.h"
#include "solvers/records.h"
#include "solvers/solve_context.h"

// What each row gets besides its label.
enum class batch_scores {
  none,
  decision_values,  // weight_columns values (core/prediction.h)
  probabilities,    // nr_class values; only for a model without a probability_refusal
};

// One model's predictions, a row at a time, into scratch of its own.
class batch_predictor {
 public:
  batch_predictor(const classifier* model, batch_scores scores);

  // The scores each row gets: 0, weight_columns or nr_class.
  int score_count() const { return score_count_; }

  // The label of a fitted row; its score_count scores are in scores() until
  // the next call.
  int predict(const feature_entry* fitted_row);
  const double* scores() const { return values_.data(); }
  // A regression model's predicted value for that row (predict_value), also
  // when no scores are asked for: its only score, the label being 0.
  double predicted_value() const { return values_[0]; }

 private:
  const classifier* model_;
  batch_scores kind_;
  int score_count_;
  std::vector<double> values_;
};

// Rows first .. last - 1, in order: fitted_row(i) is row i fitted to the
// model, emit(i, label, scores) takes its results. Returns how many labels
// equal given[i] (compared as doubles, so a given 1.5 is never met; none
// counted when given is nullptr). Polls the context for Ctrl-C every 65536 rows, a few
// milliseconds of rows apart, counted from row 0 so that the blocks of one
// batch poll where a single pass would.
template <class given_label, class row_source, class result_sink>
std::size_t predict_rows(const solve_context& context, batch_predictor& predictor,
                         std::size_t first, std::size_t last, const given_label* given,
                         row_source&& fitted_row, result_sink&& emit) {
  std::size_t correct = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (i % 65536 == 0) context.throw_if_interrupted();
    const int label = predictor.predict(fitted_row(i));
    emit(i, label, predictor.scores());
    if (given != nullptr && static_cast<double>(label) == static_cast<double>(given[i])) ++correct;
  }
  return correct;
}

// The rows of a sample set (a parsed file) fitted to a model one at a time,
// into one row sized for the longest: a row source for predict_rows. With
// first and last, rows first .. last - 1 only (a chunk's, below), sized for
// the longest of them.
class fitted_sample_rows {
 public:
  fitted_sample_rows(const classifier* model, const sample_set& samples);
  fitted_sample_rows(const classifier* model, const sample_set& samples, std::size_t first,
                     std::size_t last);
  const feature_entry* operator()(std::size_t s);

 private:
  const sample_set& samples_;
  row_fit fit_;
  std::vector<feature_entry> row_;
};

// OUTPUT IN CHUNKS. kelp-predict predicts and formats its rows in chunks, each
// chunk's lines in a buffer of its own, and writes the buffers in chunk order:
// the file is the one a single pass writes, for every thread count. The chunk
// size is a constant of the output (prediction_chunk_rows), never of the
// thread count, so that every per-chunk result, summed in chunk order, is one
// thing for every count.
//
// MEMORY. The chunks run in rounds of 4 chunks a thread, each round written
// before the next starts, so that one round's text is held, not the whole
// output's: some 100 KiB a chunk.

// Rows a chunk has when each line carries score_count scores: about 8192
// fields (labels and scores), at least one row (a model of thousands of
// classes).
std::size_t prediction_chunk_rows(int score_count);

// A chunk's work: rows first .. last - 1 predicted under context (a pool
// task's, whose polls see Ctrl-C), their lines appended to *text; returns how
// many rows got their given label. Chunks run at once on several threads, so
// each must write nothing shared but its own rows' slots.
using prediction_chunk = std::function<std::size_t(const solve_context& context, std::size_t first,
                                                   std::size_t last, std::string* text)>;

// Rows 0 .. count - 1 in chunks of chunk_rows rows (the last may be short),
// on up to nr_thread threads (0 or 1: in order on the calling thread), each
// chunk's text written to output in chunk order; returns the sum of the
// chunks' counts. The first failure of a chunk (interrupted_error,
// std::bad_alloc) is rethrown once the chunks running with it have ended; the
// output then holds the rounds before, and the caller abandons it.
std::size_t predict_in_chunks(const solve_context& context, int nr_thread, std::size_t count,
                              std::size_t chunk_rows, const prediction_chunk& chunk,
                              std::FILE* output);

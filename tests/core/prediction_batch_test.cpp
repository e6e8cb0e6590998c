// The batch loop of predict and kelp-predict: the scores each kind of output
// gets, the count of given labels met, that blocks of one batch give what a
// single pass gives, and that kelp-predict's chunks on threads write what one
// pass writes.
#include "core/prediction_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/prediction.h"
#include "solvers/interrupt.h"

namespace {

// Three classes over two features with a bias weight (feature 3); row i has
// feature 1 = i - 2, so the classes win in turn.
struct three_classes {
  std::vector<double> w = {1, 0, -1, 0, 0.5, 0, 0, 0, 0.2};  // feature by feature
  std::vector<int> labels = {4, 5, 6};
  classifier model{};
  std::vector<std::vector<feature_entry>> rows;
  std::vector<const feature_entry*> row_pointers;

  explicit three_classes(int solver_type) {
    model.params.solver_type = solver_type;
    model.nr_class = 3;
    model.nr_feature = 2;
    model.bias = 1;
    model.w = w.data();
    model.label = labels.data();
    for (int i = 0; i < 5; ++i) rows.push_back({{1, i - 2.0}, {2, 1}, {3, 1}, {-1, 0}});
    for (const auto& row : rows) row_pointers.push_back(row.data());
  }
};

struct batch_result {
  std::vector<int> labels;
  std::vector<double> scores;
  std::size_t correct = 0;
};

template <class given_label>
batch_result run(const classifier* model, batch_scores kind, const given_label* given,
                 const std::vector<const feature_entry*>& rows, std::size_t block) {
  batch_predictor predictor(model, kind);
  batch_result result;
  for (std::size_t first = 0; first < rows.size(); first += block) {
    const std::size_t last = std::min(rows.size(), first + block);
    result.correct += predict_rows(
        solve_context(), predictor, first, last, given, [&](std::size_t i) { return rows[i]; },
        [&](std::size_t i, int label, const double* scores) {
          EXPECT_EQ(i, result.labels.size());  // in order, each row once
          result.labels.push_back(label);
          result.scores.insert(result.scores.end(), scores, scores + predictor.score_count());
        });
  }
  return result;
}

TEST(BatchPrediction, EachRowGetsTheCoresLabelAndScoresInBlocksAsInOnePass) {
  three_classes lr(L2_LR);
  struct {
    batch_scores kind;
    int score_count;
  } kinds[] = {{batch_scores::none, 0},
               {batch_scores::decision_values, 3},
               {batch_scores::probabilities, 3}};
  for (const auto& k : kinds) {
    const batch_result whole = run<int>(&lr.model, k.kind, nullptr, lr.row_pointers, 5);
    ASSERT_EQ(whole.scores.size(), 5u * k.score_count);
    for (std::size_t i = 0; i < 5; ++i) {
      std::vector<double> expected(3);
      const int label = k.kind == batch_scores::probabilities
                            ? predict_probabilities(&lr.model, lr.rows[i].data(), expected.data())
                            : decision_values(&lr.model, lr.rows[i].data(), expected.data());
      EXPECT_EQ(whole.labels[i], label);
      EXPECT_EQ(whole.labels[i], predict_label(&lr.model, lr.rows[i].data()));
      for (int c = 0; c < k.score_count; ++c) EXPECT_EQ(whole.scores[i * 3 + c], expected[c]);
    }
    for (std::size_t block : {1, 2}) {
      const batch_result blocks = run<int>(&lr.model, k.kind, nullptr, lr.row_pointers, block);
      EXPECT_EQ(blocks.labels, whole.labels);
      EXPECT_EQ(blocks.scores, whole.scores);
    }
  }
}

TEST(BatchPrediction, GivenLabelsAreMetOnlyExactly) {
  three_classes svm(MCSVM_CS);
  const std::vector<int> predicted =
      run<int>(&svm.model, batch_scores::none, nullptr, svm.row_pointers, 5).labels;
  // predict's labels are doubles: a label and a half is no class's.
  std::vector<double> given(predicted.begin(), predicted.end());
  given[1] += 0.5;
  given[3] = -1;
  const std::vector<int> as_ints(predicted.begin(), predicted.end());
  for (std::size_t block : {1, 5}) {
    EXPECT_EQ(run(&svm.model, batch_scores::decision_values, given.data(), svm.row_pointers, block)
                  .correct,
              3u);
    EXPECT_EQ(run(&svm.model, batch_scores::none, as_ints.data(), svm.row_pointers, block).correct,
              5u);
    EXPECT_EQ(run<double>(&svm.model, batch_scores::none, nullptr, svm.row_pointers, block).correct,
              0u);
  }
}

std::string written_text(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// Chunks of 7 rows over 100 (a short last one; several rounds up to 3
// threads, one at 8): the file holds each row's line once, in row order, the counts add
// up, and a chunk's failure reaches the caller.
TEST(BatchPrediction, ChunksOnThreadsWriteTheRowsInOrder) {
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += std::to_string(i) + "\n";
  const prediction_chunk lines = [](const solve_context&, std::size_t first, std::size_t last,
                                    std::string* text) {
    for (std::size_t i = first; i < last; ++i) *text += std::to_string(i) + "\n";
    return first;  // each chunk's own count
  };
  for (int threads : {0, 1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(predict_in_chunks(solve_context(), threads, 100, 7, lines, file), 7u * (14 * 15 / 2));
    EXPECT_EQ(written_text(file), expected);
    std::fclose(file);

    const prediction_chunk failing = [](const solve_context&, std::size_t first, std::size_t,
                                        std::string*) -> std::size_t {
      if (first == 70) throw interrupted_error();
      return 0;
    };
    file = std::tmpfile();
    EXPECT_THROW(predict_in_chunks(solve_context(), threads, 100, 7, failing, file),
                 interrupted_error);
    std::fclose(file);
  }
}

}  // namespace

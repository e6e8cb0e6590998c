/*
 * Runs prediction on small hand-built classifiers and checks the label, the raw scores and the
 * class probabilities it gives for a sparse row. A test puts weights, labels and bias into a
 * test_model, passes its inner classifier to the prediction functions, and compares the results
 * with written-out values or with a plain dense product. Output arrays are often filled with a
 * marker such as 99 or made one slot longer than needed, so that a write past the promised length
 * shows. The label rule is checked through several entry points at once, because they must agree
 * on the same row.
 */
#include "core/prediction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/prediction_rules.h"
#include "support/solver_types.h"

namespace {

const double nan_score = std::numeric_limits<double>::quiet_NaN();

// A classifier over borrowed vectors, built the way the struct conversion
// rebuilds one: only solver_type of its params is filled.
struct test_model {
  // The classifier below points into these two vectors, so they must live as long as it does and
  // must not be resized after construction. Moving a test_model keeps the pointers good, since a
  // moved vector hands over its buffer, but a copy would still point into the source object.
  std::vector<double> w;
  std::vector<int> labels;
  classifier model{};

  test_model(int solver_type, std::vector<int> class_labels, int nr_feature, double bias,
             std::vector<double> weights)
      : w(std::move(weights)), labels(std::move(class_labels)) {
    // The remaining fields keep the zero or null that model{} gave them; in particular sigmoid
    // stays null, so a test that wants a calibrated model has to set it itself.
    model.params.solver_type = solver_type;
    model.nr_class = static_cast<int>(labels.size());
    model.nr_feature = nr_feature;
    model.bias = bias;
    model.w = w.data();
    // A model built without labels carries a null label pointer, which is how the regression test
    // gets a classifier with no classes.
    model.label = labels.empty() ? nullptr : labels.data();
  }
};

// One feature of value 1 and no bias: the scores are the weights themselves.
test_model scoring(int solver_type, std::vector<int> labels, std::vector<double> scores) {
  // The negative bias means that no bias row exists, so the weights are one row with one value per
  // column. Scores {1, -2, 0.5} passed in here come back unchanged as the three column scores of
  // unit_row.
  return test_model(solver_type, std::move(labels), 1, -1, std::move(scores));
}

// Feature indices count from 1, and the entry with index -1 ends the row.
const std::vector<feature_entry> unit_row = {{1, 1.0}, {-1, 0}};

// With two classes only column 0 decides: a score above 0 gives label[0], anything else label[1].
// That is why 0, -0.0 and NaN all give 9 here. With more classes a later column wins only if it is
// strictly larger, so {0.5, 0.7, 0.7} gives the second label, and a NaN in a later column is
// passed over.
TEST(DecisionRule, SignOfFirstColumnForTwoClassesFirstLargestOtherwise) {
  struct {
    const char* what;
    int type;
    std::vector<int> labels;
    std::vector<double> scores;
    int expected;
  } cases[] = {
      {"positive score", L2_LR, {7, 9}, {0.3}, 7},
      {"negative score", L2LOSS_SVM, {7, 9}, {-0.3}, 9},
      {"score exactly 0", L2_LR, {7, 9}, {0.0}, 9},
      {"negative zero", L2_LR, {7, 9}, {-0.0}, 9},
      {"NaN score", L2LOSS_SVM_DUAL, {7, 9}, {nan_score}, 9},
      {"two-class MCSVM_CS reads column 0 only", MCSVM_CS, {7, 9}, {-0.2, -0.5}, 9},
      {"two-class MCSVM_CS ignores a larger column 1", MCSVM_CS, {7, 9}, {0.1, 0.9}, 7},
      {"tie goes to the lower column", L2LOSS_SVM, {1, 2, 3}, {0.5, 0.7, 0.7}, 2},
      {"all zero gives label[0]", L2_LS, {1, 2, 3}, {0, 0, 0}, 1},
      {"largest last", MCSVM_CS, {1, 2, 3}, {-3, -2, -1}, 3},
      {"NaN never overtakes", L2_LR, {1, 2, 3}, {1, nan_score, 2}, 3},
      {"one class", L2_EXP, {5}, {-4}, 5},
  };
  for (const auto& c : cases) {
    test_model m = scoring(c.type, c.labels, c.scores);
    std::vector<double> values(c.scores.size());
    EXPECT_EQ(decision_values(&m.model, unit_row.data(), values.data()), c.expected) << c.what;
    EXPECT_EQ(predict_label(&m.model, unit_row.data()), c.expected) << c.what;
    // Logistic regression can also be asked for probabilities without sigmoids, and the label
    // returned on that path must be the same one, even where the two probabilities are equal.
    if (c.type == L2_LR) {
      std::vector<double> probabilities(c.labels.size() + 1);
      EXPECT_EQ(predict_probabilities(&m.model, unit_row.data(), probabilities.data()), c.expected)
          << c.what;
    }
  }
}

// w . x over the entries the classifier knows, computed densely.
std::vector<double> dense_scores(const test_model& m, const std::vector<double>& x) {
  // Weights lie feature by feature, with all columns of one feature side by side. With 3 columns,
  // feature index 2 (j = 1) and column 2 (k = 2) meet at w[1 * 3 + 2] = w[5]. A dense row shorter
  // than the weight rows counts as zero for the rest.
  int columns = weight_columns(m.model.nr_class, m.model.params.solver_type);
  int n = weight_rows(m.model.nr_feature, m.model.bias);
  std::vector<double> scores(columns, 0.0);
  for (int k = 0; k < columns; ++k)
    for (int j = 0; j < n && j < static_cast<int>(x.size()); ++j)
      scores[k] += x[j] * m.w[j * columns + k];
  return scores;
}

// In the first case the entry at index 3 meets the third weight row, so the scores are 0.5 * 1 +
// 64 = 64.5, 0.5 * 2 + 128 = 129 and 0.5 * 4 + 256 = 258. In the last case the two entries for
// feature 1 act like a single value of 3 and give 3, 6 and 12.
TEST(DecisionValues, UseEntriesUpToTheLastWeightRowAndIgnoreLaterOnes) {
  // Three classes, two features; weights distinct powers so every term shows.
  std::vector<double> weights = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  struct {
    const char* what;
    double bias;
    std::vector<feature_entry> row;
    std::vector<double> dense;  // the same row, dense, as far as it reaches
  } cases[] = {
      {"bias entry at n meets the bias weights", 1, {{1, 0.5}, {3, 1}, {-1, 0}}, {0.5, 0, 1}},
      {"entry at n + 1 is ignored", 1, {{2, 2}, {4, 3}, {-1, 0}}, {0, 2, 0}},
      {"far index ignored", 1, {{1, 1}, {1000, 9}, {-1, 0}}, {1, 0, 0}},
      {"without bias, n is nr_feature", -1, {{2, 1}, {3, 5}, {-1, 0}}, {0, 1}},
      {"bias 0 keeps its column", 0, {{3, 0.25}, {-1, 0}}, {0, 0, 0.25}},
      {"empty row scores zero", 1, {{-1, 0}}, {}},
      {"repeated index adds up", -1, {{1, 1}, {1, 2}, {-1, 0}}, {3, 0}},
  };
  for (const auto& c : cases) {
    // A bias of 0 still owns a weight row; only a negative one removes it. The model gets exactly
    // the weights of its rows, so without a bias there are 6 of them, and an entry at index 3 has
    // no weights to meet.
    int rows = c.bias >= 0 ? 3 : 2;
    test_model m(L2LOSS_SVM, {4, 5, 6}, 2, c.bias,
                 std::vector<double>(weights.begin(), weights.begin() + rows * 3));
    double values[3];
    int label = decision_values(&m.model, c.row.data(), values);
    std::vector<double> expected = dense_scores(m, c.dense);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(values[k], expected[k]) << c.what << " k " << k;
    EXPECT_EQ(label, predict_label(&m.model, c.row.data())) << c.what;
  }
}

// The number of columns is not the number of classes: two classes need one column, except for
// MCSVM_CS, which keeps one per class.
TEST(DecisionValues, WriteExactlyWeightColumnsValues) {
  struct {
    const char* what;
    int type;
    std::vector<int> labels;
    int columns;
  } cases[] = {
      {"two-class L2_LR", L2_LR, {1, 2}, 1},
      {"two-class MCSVM_CS", MCSVM_CS, {1, 2}, 2},
      {"three classes", L2LOSS_SVM_DUAL, {1, 2, 3}, 3},
      {"one class", L2_LR, {1}, 1},
      {"no classes", L2_LR, {}, 0},
  };
  for (const auto& c : cases) {
    test_model m = scoring(c.type, c.labels, std::vector<double>(c.columns, 0.5));
    // Four slots are one more than the widest case needs, so at least one marker must survive in
    // each case.
    std::vector<double> values(4, 99.0);
    decision_values(&m.model, unit_row.data(), values.data());
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(values[k], k < c.columns ? 0.5 : 99.0) << c.what << " entry " << k;
  }
}

// A classifier without classes comes out of a fold with no training samples;
// prediction must neither read its (absent) labels nor write scores.
TEST(NoClasses, PredictsZeroAndWritesNothing) {
  for (int type : {L2_LR, L2LOSS_SVM, MCSVM_CS}) {
    // Both w and label are null here, so reading a weight or a label would dereference a null
    // pointer. The row has an entry for feature 1, which lies within nr_feature, so the row alone
    // does not keep prediction away from the weights.
    classifier model{};
    model.params.solver_type = type;
    model.nr_feature = 2;
    model.bias = 1;
    double values[2] = {99, 99};
    EXPECT_EQ(decision_values(&model, unit_row.data(), values), 0) << type;
    EXPECT_EQ(predict_label(&model, unit_row.data()), 0) << type;
    EXPECT_EQ(predict_probabilities(&model, unit_row.data(), values), 0) << type;
    EXPECT_EQ(values[0], 99);
    EXPECT_EQ(values[1], 99);
  }
}

// A regression model has no classes but one column: its value is that
// column's score, and the label functions give 0 without writing past it.
TEST(Regression, ValueIsTheScoreOfTheOneColumn) {
  // Traced by hand, the row below gives 4 * 0.5 + 0.5 * -2 + 1 * 0.25 = 1.25, with the entry at
  // index 7 beyond the last weight row and therefore ignored. These numbers are exact in binary,
  // so the checks can ask for equality.
  const std::vector<double> weights = {0.5, -2, 0.25};  // two features, then the bias weight
  const std::vector<feature_entry> row = {{1, 4}, {2, 0.5}, {3, 1}, {7, 100}, {-1, 0}};
  for (int type : regression_solver_types()) {
    test_model m(type, {}, 2, 1, weights);
    const double expected = dense_scores(m, {4, 0.5, 1})[0];
    EXPECT_EQ(predict_value(&m.model, row.data()), expected) << type;
    EXPECT_EQ(expected, 2 - 1 + 0.25);
    std::vector<double> values(2, 99.0);
    EXPECT_EQ(decision_values(&m.model, row.data(), values.data()), 0) << type;
    EXPECT_EQ(values[0], expected) << type;
    EXPECT_EQ(values[1], 99.0) << type << ": wrote past its one column";
    EXPECT_EQ(predict_label(&m.model, row.data()), 0) << type;
    EXPECT_NE(probability_refusal(&m.model), nullptr) << type;
  }
}

// Since 1 - logistic(z) equals logistic(-z), the expected values for two classes can be written
// either way.
double logistic(double z) { return 1 / (1 + std::exp(-z)); }

// out's first expected.size() values are the expected probabilities, and
// they sum to 1.
void expect_probabilities(const std::vector<double>& out, const std::vector<double>& expected,
                          const char* what) {
  // The sum runs over the expected classes only, so out may be longer and hold a marker behind
  // them.
  double sum = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(out[k], expected[k], 1e-15) << what << " class " << k;
    sum += out[k];
  }
  EXPECT_NEAR(sum, 1.0, 1e-15) << what;
}

TEST(PredictProbabilities, LogisticOfScoresNormalisedToOne) {
  struct {
    const char* what;
    std::vector<int> labels;
    std::vector<double> scores;
    std::vector<double> expected;
    int label;
  } cases[] = {
      {"two classes, score 0", {3, 8}, {0}, {0.5, 0.5}, 8},
      {"two classes, score 2", {3, 8}, {2}, {logistic(2), 1 - logistic(2)}, 3},
      {"two classes, score -1", {3, 8}, {-1}, {logistic(-1), logistic(1)}, 8},
      {"three classes, zeros", {1, 2, 3}, {0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1},
      {"three classes, distinct",
       {1, 2, 3},
       {1, -2, 0.5},
       {logistic(1) / (logistic(1) + logistic(-2) + logistic(0.5)),
        logistic(-2) / (logistic(1) + logistic(-2) + logistic(0.5)),
        logistic(0.5) / (logistic(1) + logistic(-2) + logistic(0.5))},
       1},
      {"one class", {4}, {-3}, {1.0}, 4},
  };
  for (const auto& c : cases) {
    test_model m = scoring(L2_LR, c.labels, c.scores);
    std::vector<double> out(c.expected.size() + 1, 99.0);
    EXPECT_EQ(predict_probabilities(&m.model, unit_row.data(), out.data()), c.label) << c.what;
    expect_probabilities(out, c.expected, c.what);
    EXPECT_EQ(out[c.expected.size()], 99.0) << c.what << ": wrote past nr_class";
  }
}

// A negative a makes the probability rise with the score f; a = -1 and b = 0 give the plain
// logistic function.
double sigmoid(double a, double b, double f) { return 1 / (1 + std::exp(a * f + b)); }

// A model calibrated by -b 1: each column through its own sigmoid, then the
// rule of logistic regression; the label stays the raw scores' own.
TEST(PredictProbabilities, CalibratedModelsUseTheirSigmoids) {
  // These are about 0.818, 0.119 and 0.622. Their sum is about 1.559, so the one-versus-rest case
  // expects about 0.524 for its first class.
  const double p0 = sigmoid(-2, 0.5, 1), p1 = sigmoid(-1, 0, -2), p2 = sigmoid(-3, 1, 0.5);
  struct {
    const char* what;
    int type;
    std::vector<int> labels;
    std::vector<double> scores;
    // One pair a, b for each column, in column order. Two-class MCSVM_CS therefore has four
    // values, of which only the first pair enters the expected result.
    std::vector<double> sigmoids;
    std::vector<double> expected;
    int label;
  } cases[] = {
      {"two classes: p and 1 - p", L2LOSS_SVM, {3, 8}, {1}, {-2, 0.5}, {p0, 1 - p0}, 3},
      {"two-class MCSVM_CS: column 0 only",
       MCSVM_CS,
       {3, 8},
       {1, 5},
       {-2, 0.5, -1, 0},
       {p0, 1 - p0},
       3},
      {"one versus rest: normalised",
       L2LOSS_SVM_DUAL,
       {1, 2, 3},
       {1, -2, 0.5},
       {-2, 0.5, -1, 0, -3, 1},
       {p0 / (p0 + p1 + p2), p1 / (p0 + p1 + p2), p2 / (p0 + p1 + p2)},
       1},
      // The sigmoids may rank the classes otherwise than the scores do.
      {"label from the raw scores",
       MCSVM_CS,
       {1, 2},
       {-0.1, 0},
       {2, 0, 0, 0},
       {sigmoid(2, 0, -0.1), 1 - sigmoid(2, 0, -0.1)},
       2},
  };
  for (const auto& c : cases) {
    test_model m = scoring(c.type, c.labels, c.scores);
    std::vector<double> sigmoids = c.sigmoids;
    // The model only borrows this array, so the local copy has to stay alive until the last
    // prediction of this round.
    m.model.sigmoid = sigmoids.data();
    EXPECT_EQ(probability_refusal(&m.model), nullptr) << c.what;
    // Columns and classes can differ in number in either kind of two-class model, so the array
    // fits the larger of the two plus a spare slot.
    std::vector<double> out(std::max<std::size_t>(c.scores.size(), c.expected.size()) + 1, 99.0);
    // In the last case class 1 gets the higher probability, 1 / (1 + exp(-0.2)), or about 0.55,
    // yet the label must be 2 because the raw score of -0.1 is not positive.
    EXPECT_EQ(predict_probabilities(&m.model, unit_row.data(), out.data()), c.label) << c.what;
    expect_probabilities(out, c.expected, c.what);
  }
  // Logistic regression keeps its own rule, whatever sigmoids it carries.
  test_model lr = scoring(L2_LR, {3, 8}, {2});
  // Using this pair on the score 2 would give 1 / (1 + exp(15)), which is close to 0, while the
  // logistic rule gives about 0.88.
  std::vector<double> ignored = {5, 5};
  lr.model.sigmoid = ignored.data();
  double out[2];
  predict_probabilities(&lr.model, unit_row.data(), out);
  EXPECT_EQ(out[0], logistic(2));
}

TEST(PredictProbabilities, OtherSolverTypesReturnZeroAndLeaveTheArray) {
  // The loop relies on the solver constants from L2LOSS_SVM_DUAL to L2_EXP being consecutive and
  // leaving out logistic regression; a new type placed between them is tested here too. The models
  // carry no sigmoids, and no label is 0, so a returned 0 cannot be mistaken for a class.
  for (int type = L2LOSS_SVM_DUAL; type <= L2_EXP; ++type) {
    test_model m = scoring(type, {1, 2, 3}, {1, 2, 3});
    double out[3] = {7, 7, 7};
    EXPECT_EQ(predict_probabilities(&m.model, unit_row.data(), out), 0) << type;
    for (double p : out) EXPECT_EQ(p, 7) << type;
  }
}

}  // namespace

/*
 * Checks the fit of a sigmoid to scored samples, and then the calibration of whole trained models
 * that builds on it. The fit is compared with a slow, independent minimiser that evaluates the
 * objective straight from its formula. For trained models the expected sigmoids are rebuilt from
 * cross-validation scores, one fit for each weight column, and must match exactly. Those
 * comparisons depend on the state of std::rand wherever the folds are drawn internally, so the
 * order of seeding, training and calibrating matters there.
 */
#include "core/probability_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "core/cross_validation.h"
#include "core/owned.h"
#include "solvers/progress.h"
#include "support/contexts.h"
#include "support/sample_data.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// One sample is one position across the vectors, so scores and positive have equal length, and
// weights is either empty or just as long.
struct scored_samples {
  std::vector<double> scores;
  std::vector<bool> positive;
  std::vector<double> weights;  // empty: none
};

// The cross-entropy against Platt's targets, written out directly (not in
// the fit's overflow-safe split) over the usable samples only.
long double direct_objective(const scored_samples& d, double a, double b) {
  // The targets depend on the total weight of each side, so the totals need a full pass before the
  // sum can start. Three positives of weight 1 give the target 4/5 = 0.8 instead of 1, and an
  // unusable sample must stay out of the totals as well as out of the sum.
  long double positives = 0, negatives = 0;
  auto weight = [&](std::size_t i) { return d.weights.empty() ? 1.0 : d.weights[i]; };
  auto usable = [&](std::size_t i) { return std::isfinite(d.scores[i]) && weight(i) > 0; };
  for (std::size_t i = 0; i < d.scores.size(); ++i)
    if (usable(i)) (d.positive[i] ? positives : negatives) += weight(i);
  long double sum = 0;
  for (std::size_t i = 0; i < d.scores.size(); ++i) {
    if (!usable(i)) continue;
    const long double t = d.positive[i] ? (positives + 1) / (positives + 2) : 1 / (negatives + 2);
    const long double p = 1 / (1 + std::exp(static_cast<long double>(a) * d.scores[i] + b));
    sum -= weight(i) * (t * std::log(p) + (1 - t) * std::log(1 - p));
  }
  return sum;
}

// Golden-section search of a convex function of one variable on [low, high].
double golden_minimum(const std::function<long double(double)>& f, double low, double high) {
  // This ratio r satisfies r * r = 1 - r, so after the interval shrinks, one of the two inner
  // points falls where the other has to be, and each step costs only one new evaluation of f.
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double x1 = high - ratio * (high - low), x2 = low + ratio * (high - low);
  long double f1 = f(x1), f2 = f(x2);
  // Each step keeps about 0.618 of the interval. From a width of 120 it takes about 68 steps to
  // get below 1e-12, so the limit of 200 is only a backstop.
  for (int i = 0; i < 200 && high - low > 1e-12; ++i) {
    if (f1 < f2) {
      // The order matters: x2 must be saved as the new end before it takes over x1, and x1 is
      // recomputed last from the updated interval.
      high = x2, x2 = x1, f2 = f1;
      x1 = high - ratio * (high - low), f1 = f(x1);
    } else {
      low = x1, x1 = x2, f1 = f2;
      x2 = low + ratio * (high - low), f2 = f(x2);
    }
  }
  return (low + high) / 2;
}

// An independent minimiser: B minimised for each A, then A over that
// profile (convex, as the partial minimum of a convex function).
platt_sigmoid direct_minimum(const scored_samples& d) {
  // Each trial value of a runs a complete search over b. Both searches look only within [-60, 60],
  // so test data whose minimum lies outside would make this return a point at the edge.
  auto best_b = [&](double a) {
    return golden_minimum([&](double b) { return direct_objective(d, a, b); }, -60, 60);
  };
  const double a =
      golden_minimum([&](double a) { return direct_objective(d, a, best_b(a)); }, -60, 60);
  return {a, best_b(a)};
}

platt_sigmoid fit(const scored_samples& d) {
  // std::vector<bool> packs its elements into bits and has no array of bool to point to, so the
  // flags are copied into one for the call.
  std::unique_ptr<bool[]> positive(new bool[d.positive.size()]);
  for (std::size_t i = 0; i < d.positive.size(); ++i) positive[i] = d.positive[i];
  return fit_platt_sigmoid(d.scores.data(), positive.get(),
                           d.weights.empty() ? nullptr : d.weights.data(),
                           static_cast<int>(d.scores.size()));
}

// 40 overlapping scores: positives around +0.8, negatives around -0.5.
scored_samples overlapping() {
  scored_samples d;
  // A fixed start value and unsigned arithmetic, which wraps by definition, give the same 40
  // samples on every run where unsigned has the same width.
  unsigned state = 12345;
  for (int i = 0; i < 40; ++i) {
    state = state * 1103515245u + 12345u;
    const double noise = static_cast<double>((state >> 8) % 20001) / 10000.0 - 1;  // [-1, 1]
    const bool positive = i % 3 != 0;
    // Positives fall within [-0.7, 2.3] and negatives within [-2, 1], so the two ranges share
    // [-0.7, 1]. The rule i % 3 yields 26 positives and 14 negatives.
    d.scores.push_back((positive ? 0.8 : -0.5) + 1.5 * noise);
    d.positive.push_back(positive);
  }
  return d;
}

TEST(PlattSigmoid, MatchesADirectMinimisationOfTheLikelihood) {
  // Six positives from 1 to 1.5 and six negatives from -1.05 to -1.55. With targets of 1 and 0 the
  // best slope would grow without bound; the targets 7/8 and 1/8 give the objective a finite
  // minimum.
  scored_samples separable;
  for (int i = 0; i < 12; ++i) {
    separable.scores.push_back(i % 2 == 0 ? 1 + 0.05 * i : -1 - 0.05 * i);
    separable.positive.push_back(i % 2 == 0);
  }
  scored_samples weighted = overlapping();
  for (std::size_t i = 0; i < weighted.scores.size(); ++i)
    weighted.weights.push_back(i % 5 == 0 ? 0.0 : 0.25 + 0.5 * (i % 4));
  // Scores a fold without one of the classes gives: left out of the fit.
  scored_samples with_infinite = overlapping();
  // All three are marked positive, so counting them by mistake would raise the positive total from
  // 26 to 29 and shift the targets, even if their scores never entered the sum.
  for (double score : {inf, -inf, std::nan("")}) {
    with_infinite.scores.push_back(score);
    with_infinite.positive.push_back(true);
  }
  const struct {
    const char* what;
    scored_samples data;
  } cases[] = {
      {"overlapping scores", overlapping()},
      {"separable scores: the targets keep A finite", separable},
      {"weighted, some weights 0", weighted},
      {"non-finite scores left out", with_infinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platt_sigmoid got = fit(c.data);
    const platt_sigmoid direct = direct_minimum(c.data);
    // Near its minimum the objective is almost flat, so a search that compares function values
    // locates a and b far less sharply than the minimum itself. The parameters therefore get a
    // relative tolerance of 1e-5, while the objective is held to 1e-10.
    EXPECT_NEAR(got.a, direct.a, 1e-5 * (1 + std::fabs(direct.a)));
    EXPECT_NEAR(got.b, direct.b, 1e-5 * (1 + std::fabs(direct.b)));
    EXPECT_LE(direct_objective(c.data, got.a, got.b),
              direct_objective(c.data, direct.a, direct.b) + 1e-10);
    EXPECT_LT(got.a, 0);  // a higher score is the more positive
  }
}

TEST(PlattSigmoid, AWeightOfKIsKCopies) {
  const scored_samples base = overlapping();
  scored_samples weighted = base, copied;
  for (std::size_t i = 0; i < base.scores.size(); ++i) {
    const int k = static_cast<int>(i % 3);
    weighted.weights.push_back(k);
    for (int copy = 0; copy < k; ++copy) {
      copied.scores.push_back(base.scores[i]);
      copied.positive.push_back(base.positive[i]);
    }
  }
  const platt_sigmoid by_weight = fit(weighted), by_copies = fit(copied);
  EXPECT_NEAR(by_weight.a, by_copies.a, 1e-9);
  EXPECT_NEAR(by_weight.b, by_copies.b, 1e-9);
}

// With no usable negative the three remaining samples share the target 4/5, so a constant
// probability of 0.8 is the best fit and the slope is 0. Solving 1 / (1 + exp(b)) = 0.8 gives b =
// log(1/4).
TEST(PlattSigmoid, OneSideOnlyGivesThePrior) {
  scored_samples d;
  d.scores = {0.5, 1.5, 2.5, -inf};
  d.positive = {true, true, true, false};  // the negative's score is not usable
  const platt_sigmoid got = fit(d);
  EXPECT_EQ(got.a, 0);
  EXPECT_DOUBLE_EQ(got.b, std::log(1.0 / 4.0));
}

// Three classes 5, 7, 9 (first appearances in that order) over 6 features:
// class c's own feature is large, the others noise, some rows mislabelled so
// that no fold separates its training part.
owned_samples three_classes() {
  std::vector<std::vector<double>> rows;
  std::vector<int> labels;
  unsigned state = 99;
  auto noise = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 1001) / 1000.0;  // [0, 1]
  };
  for (int i = 0; i < 150; ++i) {
    // The class cycles with the row number, so the first three rows introduce the labels 5, 7 and
    // 9 in that order. Features 4 to 6 hold noise for every class.
    const int c = i % 3;
    std::vector<double> row(6);
    for (double& value : row) value = 0.6 * noise();
    row[c] += 1;
    rows.push_back(row);
    // Eight of the 150 rows get the label of the next class. Row 16, for example, has c = 1 and a
    // large second feature, but carries the label 9 instead of 7.
    labels.push_back(i % 17 == 16 ? 5 + 2 * ((c + 1) % 3) : 5 + 2 * c);
  }
  return owned_samples::from_dense(rows, labels, 1);
}

// What calibrate_probabilities must give: the same draws from the same
// seed, the scores of a 5-fold cross_validate_with_scores after the training,
// each column fitted with its own class positive.
std::vector<double> expected_sigmoids(const training_request& request, const classifier& model) {
  // The model must already be trained when this runs, because its class order decides which label
  // counts as positive for column k.
  const sample_set& set = *request.samples;
  const int columns = weight_columns(model.nr_class, model.params.solver_type);
  std::vector<int> labels(set.count);
  std::vector<double> scores(static_cast<std::size_t>(set.count) * columns);
  // The folds are drawn from the generator as it stands, so a caller that wants the same split as
  // calibrate_probabilities must call this at the same point of the random sequence, directly
  // after training.
  cross_validate_with_scores(request, calibration_folds, labels.data(), scores.data());
  std::vector<double> expected;
  for (int k = 0; k < columns; ++k) {
    scored_samples d;
    for (int s = 0; s < set.count; ++s) {
      // Scores are stored sample by sample, so column k of sample s is at s * columns + k. The
      // cast comes before the multiplication to keep the product out of int range limits.
      d.scores.push_back(scores[static_cast<std::size_t>(s) * columns + k]);
      d.positive.push_back(set.labels[s] == model.label[k]);
    }
    const platt_sigmoid one = fit(d);
    expected.push_back(one.a);
    expected.push_back(one.b);
  }
  return expected;
}

TEST(CalibrateProbabilities, FitsEachColumnToOutOfFoldScoresAndLeavesTheWeights) {
  const owned_samples two = owned_samples::random(200, 8, 4, 3);
  const owned_samples three = three_classes();
  const struct {
    const char* what;
    const owned_samples* data;
    int type;
    int columns;
  } cases[] = {
      {"two classes, primal", &two, L2LOSS_SVM, 1},
      {"two classes, Crammer-Singer", &two, MCSVM_CS, 2},
      {"one versus rest, dual", &three, L2LOSS_SVM_DUAL, 3},
      {"one versus rest, least squares", &three, L2_LS, 3},
      {"three classes, Crammer-Singer", &three, MCSVM_CS, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    solver_params params{c.type, 0.01, 1, 0, nullptr, nullptr};
    const solve_context quiet = context_with_sink(quiet_sink());
    const training_request request = under(quiet, {&c.data->set, &params});
    // The same seed is set before both trainings, so the expected sigmoids and the calibration
    // each start from the state that training leaves behind. Another draw added to only one of the
    // two sequences would change its folds and break the exact comparison below.
    std::srand(1);
    classifier_ptr plain(train_classifier(request));
    const std::vector<double> expected = expected_sigmoids(request, *plain);
    std::srand(1);
    classifier_ptr calibrated(train_classifier(request));
    calibrate_probabilities(request, calibrated.get());

    const std::size_t weights =
        static_cast<std::size_t>(weight_rows(plain->nr_feature, plain->bias)) *
        static_cast<std::size_t>(c.columns);
    // The first model was never calibrated, so equality of all weights shows that calibration
    // changed none of them in the second.
    EXPECT_EQ(std::vector<double>(calibrated->w, calibrated->w + weights),
              std::vector<double>(plain->w, plain->w + weights));
    ASSERT_NE(calibrated->sigmoid, nullptr);
    EXPECT_EQ(std::vector<double>(calibrated->sigmoid, calibrated->sigmoid + 2 * c.columns),
              expected);
    // The pairs are stored as a, b for each column, so the slopes are at the even positions; a
    // negative slope means that a higher score makes the column's class more probable.
    for (int k = 0; k < c.columns; ++k) EXPECT_LT(calibrated->sigmoid[2 * k], 0) << k;
  }
}

// Given folds replace the internal split: the sigmoids are those fitted to
// the out-of-fold scores of those folds, whatever the generator held before.
TEST(CalibrateProbabilities, GivenFoldsAreTheCalibrationsSplit) {
  const owned_samples three = three_classes();
  solver_params params{L2LOSS_SVM_DUAL, 0.01, 1, 0, nullptr, nullptr};
  const solve_context quiet = context_with_sink(quiet_sink());
  const training_request request = under(quiet, {&three.set, &params});
  std::vector<int> numbers(static_cast<std::size_t>(three.set.count));
  // The samples go to folds 1, 2, 3, 4 in turn, which gives sizes of 38, 38, 37 and 37. The
  // classes cycle with period 3, so no fold is made up of a single class.
  for (int s = 0; s < three.set.count; ++s) numbers[s] = 1 + s % 4;
  const fold_split split = given_folds(numbers);
  classifier_ptr model(train_classifier(request));
  const int columns = weight_columns(model->nr_class, params.solver_type);
  std::vector<int> labels(three.set.count);
  std::vector<double> scores(static_cast<std::size_t>(three.set.count) * columns);
  cross_validate_with_scores(request, split, labels.data(), scores.data());
  std::vector<double> expected;
  for (int k = 0; k < columns; ++k) {
    scored_samples d;
    for (int s = 0; s < three.set.count; ++s) {
      d.scores.push_back(scores[static_cast<std::size_t>(s) * columns + k]);
      d.positive.push_back(three.set.labels[s] == model->label[k]);
    }
    const platt_sigmoid one = fit(d);
    expected.push_back(one.a);
    expected.push_back(one.b);
  }
  // Reseeding after the expected values were computed puts the generator in an unrelated state, so
  // the match below cannot come from replaying the same draws.
  std::srand(77);
  calibrate_probabilities(request, model.get(), &split);
  ASSERT_NE(model->sigmoid, nullptr);
  EXPECT_EQ(std::vector<double>(model->sigmoid, model->sigmoid + 2 * columns), expected);
}

// The parallel mode's folds run as tasks with generators of their own: the
// sigmoids must be the same for every thread count, as the weights are.
TEST(CalibrateProbabilities, TheParallelModeGivesTheSameSigmoidsForEveryThreadCount) {
  const owned_samples three = three_classes();
  solver_params params{L2LOSS_SVM_DUAL, 0.01, 1, 0, nullptr, nullptr};
  const solve_context quiet = context_with_sink(quiet_sink());
  std::vector<std::vector<double>> sigmoids;
  for (int threads : {1, 3}) {
    training_request request = under(quiet, {&three.set, &params});
    // Only the thread count differs between the two rounds. The generator is not reseeded in
    // between, so the results must not depend on where std::rand stands.
    request.run = execution_of_threads(threads);
    classifier_ptr model(train_classifier(request));
    calibrate_probabilities(request, model.get());
    ASSERT_NE(model->sigmoid, nullptr) << threads;
    // Three classes have three columns of two values each, hence 6.
    sigmoids.emplace_back(model->sigmoid, model->sigmoid + 6);
  }
  EXPECT_EQ(sigmoids[0], sigmoids[1]);
}

TEST(CalibrateProbabilities, LeavesLogisticRegressionAndEmptyModelsAlone) {
  const owned_samples two = owned_samples::random(60, 4, 3, 5);
  // Without samples there are no classes and no scores to fit, so even a type that can be
  // calibrated must keep its sigmoid null.
  const owned_samples none = owned_samples::from_dense({}, {});
  for (const owned_samples* data : {&two, &none}) {
    for (int type : {L2_LR, L2LOSS_SVM}) {
      if (data == &two && type == L2LOSS_SVM) continue;  // the calibrated case above
      solver_params params{type, 0.01, 1, 0, nullptr, nullptr};
      const solve_context quiet = context_with_sink(quiet_sink());
      const training_request request = under(quiet, {&data->set, &params});
      classifier_ptr model(train_classifier(request));
      calibrate_probabilities(request, model.get());
      EXPECT_EQ(model->sigmoid, nullptr) << type << " on " << data->set.count << " samples";
    }
  }
  // Whether a type is calibrated at all is decided from the type alone, apart from whether a given
  // model has anything to calibrate.
  EXPECT_FALSE(calibrates(L2_LR));
  for (int type : {L2LOSS_SVM_DUAL, L2LOSS_SVM, L1LOSS_SVM_DUAL, MCSVM_CS, L2_LS, L2_EXP})
    EXPECT_TRUE(calibrates(type)) << type;
}

}  // namespace

/*
 * Checks training from the grouping of labels up to whole models, mostly against answers obtained
 * another way. Grouping is compared with a stable sort, least-squares weights with a directly
 * solved linear system, and other solvers with a direct run on the same arguments. Where two runs
 * are compared exactly, both start from the same std::srand seed, and each has its own capture so
 * that the progress texts can be compared too. The last tests only ask that each type classifies
 * its own easy training data well.
 */
#include "core/training.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/owned.h"
#include "core/prediction.h"
#include "solvers/column_view.h"
#include "solvers/crammer_singer.h"
#include "solvers/svm_dual.h"
#include "solvers/trust_region_newton.h"
#include "support/capture_output.h"
#include "support/sample_data.h"
#include "support/solver_types.h"

namespace {

// Leaves the class weights out (count 0, null arrays); tests that need them fill in those three
// members afterwards with pointers to vectors they keep alive during training.
solver_params params_for(int type, double eps = 0.01, double C = 1) {
  return solver_params{type, eps, C, 0, nullptr, nullptr};
}

// Trains with the solvers' progress captured; stderr is returned in *errors.
classifier_ptr train_quietly(const sample_set& set, const solver_params& params,
                             std::string* errors = nullptr) {
  // Both captures have to be in place before training starts. Only the error text is read back;
  // the progress text is dropped.
  captured_stream output(captured_stream::standard_output);
  captured_stream error_text(captured_stream::standard_error);
  classifier_ptr model(train_classifier({&set, &params}));
  std::string text = error_text.finish();
  if (errors != nullptr) *errors = text;
  return model;
}

// Builds a set with no rows, so it suits only functions that read nothing but labels. It points
// into the caller's vector, which must outlive the set and must not be resized while the set is in
// use.
sample_set labels_only(std::vector<int>& labels) {
  return sample_set{static_cast<int>(labels.size()), 1, labels.data(), nullptr, -1};
}

// For labels {3, 1, 3, 2} the classes are 3, 1, 2, the grouped sample numbers are {0, 2, 1, 3},
// the sizes {2, 1, 1} and the starts {0, 2, 3}. The empty case must give zero classes.
TEST(GroupByClass, NumbersClassesByFirstAppearanceAndKeepsOrderWithin) {
  std::vector<std::vector<int>> cases = {
      {3, 1, 3, 2},
      {-1, 1, 1, -1},
      {5, 5, 5},
      // Seventeen distinct labels: the label arrays outgrow their first 16 slots.
      {40, 7, 7, 33, -2, 19, 40, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 7, 13, 40},
      {},
  };
  for (auto labels : cases) {
    // Oracle: first-appearance rank of each label, then a stable sort by rank.
    std::vector<int> distinct;
    for (int y : labels)
      if (std::find(distinct.begin(), distinct.end(), y) == distinct.end()) distinct.push_back(y);
    std::vector<int> order(labels.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    auto rank = [&](int i) {
      return std::find(distinct.begin(), distinct.end(), labels[i]) - distinct.begin();
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });

    sample_set set = labels_only(labels);
    // Starting at -1 makes the empty case meaningful: the 0 expected there can only come from the
    // call.
    int nr_class = -1, *class_labels, *starts, *sizes;
    // The caller provides this array, one entry per sample, while the three class arrays are
    // allocated by the call and handed over.
    std::vector<int> grouped(labels.size());
    group_by_class(&set, &nr_class, &class_labels, &starts, &sizes, grouped.data());
    // An assertion that ends the test, because the lines below read nr_class entries of each array
    // and index distinct by class.
    ASSERT_EQ(nr_class, static_cast<int>(distinct.size()));
    EXPECT_EQ(std::vector<int>(class_labels, class_labels + nr_class), distinct);
    EXPECT_EQ(grouped, order);
    // Classes lie one after another without gaps, so each start is the sum of the sizes before it.
    int start = 0;
    for (int k = 0; k < nr_class; ++k) {
      int size = static_cast<int>(std::count(labels.begin(), labels.end(), distinct[k]));
      EXPECT_EQ(sizes[k], size) << "class " << k;
      EXPECT_EQ(starts[k], start) << "class " << k;
      start += size;
    }
    // Ownership of the three arrays passed to the caller, and they are released with std::free,
    // not delete.
    std::free(class_labels);
    std::free(starts);
    std::free(sizes);
  }
}

// Closed form of the least-squares sub-problem: minimising
// 1/2 |w|^2 + sum_i c_i (y_i - w.x_i)^2 solves (I + 2 X'CX) w = 2 X'Cy.
std::vector<double> least_squares_weights(const sample_set& set, const std::vector<int>& y,
                                          const std::vector<double>& c) {
  const int n = set.feature_count;
  // Augmented matrix: columns 0 to n-1 hold I + 2 X'CX and column n holds 2 X'Cy. With one feature
  // and one sample x = 1, y = 1, c = 1 it is [3 | 2], so w = 2/3.
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (int j = 0; j < n; ++j) a[j][j] = 1;
  for (int i = 0; i < set.count; ++i) {
    std::vector<double> x = dense_row(set, i);
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) a[j][k] += 2 * c[i] * x[j] * x[k];
      a[j][n] += 2 * c[i] * x[j] * y[i];
    }
  }
  for (int p = 0; p < n; ++p)  // the matrix is positive definite: no pivoting needed
    for (int r = p + 1; r < n; ++r) {
      // The factor is taken before the inner loop, since that loop's first step (k = p) reduces
      // a[r][p] itself to zero. It runs through k = n so that the right-hand side is changed along
      // with the matrix.
      double f = a[r][p] / a[p][p];
      for (int k = p; k <= n; ++k) a[r][k] -= f * a[p][k];
    }
  std::vector<double> w(n);
  // Back substitution: row p needs the weights after p, so it goes from the last row up.
  for (int p = n - 1; p >= 0; --p) {
    double s = a[p][n];
    for (int k = p + 1; k < n; ++k) s -= a[p][k] * w[k];
    w[p] = s / a[p][p];
  }
  return w;
}

// Already grouped (classes 1, 2, 3 in order), so positions are sample numbers.
owned_samples three_classes() {
  // The final 1 adds a bias column, so two features give three weights per class.
  return owned_samples::from_dense(
      {{1, 0}, {0.8, 0.3}, {0, 1}, {-0.2, 0.9}, {-1, -1}, {-0.7, -1.2}}, {1, 1, 2, 2, 3, 3}, 1);
}

// The costs of every class show in the one-versus-rest columns: column i must
// be the least-squares solution with positive cost C_i and negative cost C.
TEST(ClassCosts, FactorsMultiplyAndUnknownLabelsWarnOncePerFactor) {
  struct {
    const char* what;
    std::vector<int> weight_labels;
    std::vector<double> weights;
    std::vector<double> factors;  // expected C_i / C
    std::string warnings;
  } cases[] = {
      {"no factors", {}, {}, {1, 1, 1}, ""},
      {"second class five times", {2}, {5}, {1, 5, 1}, ""},
      {"two factors multiply", {3, 3}, {2, 3}, {1, 1, 6}, ""},
      {"unknown label",
       {9},
       {4},
       {1, 1, 1},
       "warning: class label 9 specified in weight is not found\n"},
      {"unknown labels among known",
       {9, 1, 9, -5},
       {4, 0.5, 2, 3},
       {0.5, 1, 1},
       "warning: class label 9 specified in weight is not found\n"
       "warning: class label 9 specified in weight is not found\n"
       "warning: class label -5 specified in weight is not found\n"},
  };
  owned_samples data = three_classes();
  const double C = 0.5;
  for (auto& c : cases) {
    // The very small eps keeps the solver's stopping error well below the 1e-6 allowed in the
    // comparison.
    solver_params params = params_for(L2_LS, 1e-10, C);
    // The parameters only point into the case's vectors, which live until the loop moves on.
    params.weight_count = static_cast<int>(c.weights.size());
    params.weight_labels = c.weight_labels.data();
    params.weights = c.weights.data();
    std::string warnings;
    classifier_ptr model = train_quietly(data.set, params, &warnings);
    EXPECT_EQ(warnings, c.warnings) << c.what;
    ASSERT_EQ(model->nr_class, 3);
    for (int i = 0; i < 3; ++i) {
      std::vector<int> y(6);
      std::vector<double> cost(6);
      for (int s = 0; s < 6; ++s) {
        bool own = data.labels[s] == model->label[i];
        y[s] = own ? 1 : -1;
        // A class's factor counts only in its own column; as part of the rest its samples cost
        // plain C. With factor 5 for the second class and C = 0.5, samples 2 and 3 cost 2.5 in
        // column 1 but 0.5 in columns 0 and 2.
        cost[s] = own ? C * c.factors[i] : C;
      }
      std::vector<double> expected = least_squares_weights(data.set, y, cost);
      // Weights are stored feature by feature, one entry per class: feature j of class i is at j *
      // nr_class + i. The 3 in the index is the class count, which here happens to equal the
      // number of weights per class.
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(model->w[j * 3 + i], expected[j], 1e-6) << c.what << " class " << i;
    }
  }
}

// The first class is the positive side: with -1 first, label is {-1, +1} and
// the single column is positive for the -1 samples.
TEST(TwoClasses, FirstClassIsPositiveAndEachSideHasItsCost) {
  owned_samples data =
      owned_samples::from_dense({{-1, 0.5}, {1, 0.2}, {-0.8, -0.1}, {0.9, 1}}, {-1, 1, -1, 1});
  // The factor goes to label 1, which is the negative side here, so the negative cost becomes 2 *
  // 3 = 6 and the positive one stays 2.
  std::vector<int> weight_labels = {1};
  std::vector<double> weights = {3};
  solver_params params = params_for(L2_LS, 1e-10, 2);
  params.weight_count = 1;
  params.weight_labels = weight_labels.data();
  params.weights = weights.data();
  classifier_ptr model = train_quietly(data.set, params);
  ASSERT_EQ(model->nr_class, 2);
  EXPECT_EQ(model->label[0], -1);
  EXPECT_EQ(model->label[1], 1);
  // The signs are the reverse of the labels, because -1 appears first and so becomes the positive
  // class.
  std::vector<int> y = {1, -1, 1, -1};
  std::vector<double> cost = {2, 6, 2, 6};
  std::vector<double> expected = least_squares_weights(data.set, y, cost);
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(model->w[j], expected[j], 1e-6) << j;
  // Sample 0 has label -1, yet its score must be positive; the prediction check below then shows
  // that scores are turned back into the caller's labels.
  EXPECT_GT(row_dot(data.set, 0, model->w), 0);
  for (int s = 0; s < 4; ++s)
    EXPECT_EQ(predict_label(model.get(), data.row_pointers[s]), data.labels[s]);
}

// With 10 samples on the smaller side of 30, eps 0.01 becomes 0.01 * 10 / 30, about 0.0033. The
// comparison is exact, so the expected value keeps this order of operations; another order could
// round differently.
TEST(TwoClassTolerance, PrimalTypesShrinkByTheSmallerSideDualTypesKeepEps) {
  std::vector<int> ten_first(30, -1), twenty_first(30, 1), one_sided(30, 1);
  std::fill(ten_first.begin(), ten_first.begin() + 10, 1);
  std::fill(twenty_first.begin() + 20, twenty_first.end(), -1);
  // One set has 10 positives and 20 negatives, the other 20 and 10, so a rule that looked at only
  // one side would fail on one of them.
  for (auto* labels : {&ten_first, &twenty_first}) {
    sample_set set = labels_only(*labels);
    for (int type : {L2_LR, L2LOSS_SVM, L2_LS, L2_EXP})
      EXPECT_EQ(two_class_tolerance(&set, type, 0.01), 0.01 * 10 / 30) << type;
    for (int type : {L2LOSS_SVM_DUAL, L1LOSS_SVM_DUAL})
      EXPECT_EQ(two_class_tolerance(&set, type, 0.01), 0.01) << type;
    // A regression problem has no sides: eps itself, -s 9 included.
    for (int type : regression_solver_types())
      EXPECT_EQ(two_class_tolerance(&set, type, 0.01), 0.01) << type;
  }
  // Without negatives the smaller side is 0, so a primal type gets tolerance 0 while a dual type
  // still gets eps.
  sample_set set = labels_only(one_sided);
  EXPECT_EQ(two_class_tolerance(&set, L2_LR, 0.01), 0);
  EXPECT_EQ(two_class_tolerance(&set, L2LOSS_SVM_DUAL, 0.01), 0.01);
  // Regression: an empty problem must give 0, not 0 * eps / 0 = NaN.
  std::vector<int> none;
  set = labels_only(none);
  EXPECT_EQ(two_class_tolerance(&set, L2_LS, 0.01), 0);
}

// train_two_class must hand the solver of its type's row exactly that
// tolerance: its progress text and weights equal those of a direct run of the
// row's family with the expected arguments.
TEST(TrainTwoClass, RunsTheSolverOfItsTypeWithTheTwoClassTolerance) {
  owned_samples data = owned_samples::random(30, 6, 3, 11, 0.2);
  std::fill(data.labels.begin(), data.labels.end(), -1);
  // Puts positives at samples 0, 3, ..., 27, so 10 of 30 are positive, which is where the 10 / 30
  // in scaled comes from.
  for (int i = 0; i < 10; ++i) data.labels[3 * i] = 1;
  const double eps = 0.01, scaled = eps * 10 / 30;
  const int n = data.set.feature_count;
  for (int row = 0; row < solver_kind_count; ++row) {
    const solver_kind_info& kind = solver_kinds[row];
    if (kind.shape != problem_shape::one_against_rest) continue;
    SCOPED_TRACE(kind.name);
    solver_params params = params_for(kind.type, eps, 1);
    std::vector<double> w(n), direct(n);
    // The same seed is set again before the direct run, so a solver that draws from std::rand sees
    // the same sequence both times.
    std::srand(3);
    captured_stream through_driver;
    // The costs 2 and 0.5 differ from each other and from params.C = 1, so swapping them or using
    // params.C instead would change the result.
    train_two_class({&data.set, &params}, w.data(), 2, 0.5);
    // Finished before the second capture opens, so each text holds the output of one run only.
    std::string driver_text = through_driver.finish();

    std::srand(3);
    captured_stream direct_run;
    if (kind.family == solver_family::dual_coordinate_descent) {
      // The dual solver gets eps unscaled, while the trust region below gets scaled.
      solve_svm_dual(&data.set, direct.data(), eps, 2, 0.5, kind.loss);
    } else if (kind.family == solver_family::l1_coordinate_descent) {
      // The L1 rule is relative to its own value at 0: eps as it is.
      const column_view view = make_column_view(data.set);
      kind.l1_solver(solve_context(), data.set, view, 2, 0.5, eps, direct.data(), nullptr);
    } else {
      // Stops a row of some other family from falling through to the trust-region run and being
      // compared with the wrong solver.
      ASSERT_EQ(kind.family, solver_family::trust_region);
      std::unique_ptr<function> f = kind.objective(&data.set, 2, 0.5, nullptr, 0);
      trust_region_newton(f.get(), scaled, 1000).minimize(direct.data());
    }
    EXPECT_EQ(driver_text, direct_run.finish());
    // Exact equality is meant: the same solver with the same arguments must take the same steps,
    // so even a slightly different tolerance may show.
    EXPECT_EQ(w, direct);
  }
}

// A type that solves all classes at once, a regression type, or a number
// without a row.
TEST(TrainTwoClass, RefusesTypesItDoesNotTrainAndLeavesTheWeights) {
  owned_samples data = owned_samples::random(6, 3, 2, 5);
  // Searches for the first number that has no row, so the test keeps working when solver types are
  // added.
  int unknown = 0;
  while (find_solver_kind(unknown) != nullptr) ++unknown;
  std::vector<int> refused = {unknown, -1};
  for (int row = 0; row < solver_kind_count; ++row)
    if (solver_kinds[row].shape != problem_shape::one_against_rest)
      refused.push_back(solver_kinds[row].type);
  // Two entries are numbers without a row, so more than two means that the table supplied at least
  // one type of another shape.
  ASSERT_GT(refused.size(), 2u);
  for (int type : refused) {
    solver_params params = params_for(type);
    // A nonzero fill, so that even clearing the weights to zero would be noticed.
    std::vector<double> w(3, 42.0);
    captured_stream errors(captured_stream::standard_error);
    train_two_class({&data.set, &params}, w.data(), 1, 1);
    EXPECT_EQ(errors.finish(), "Error: unknown solver_type\n") << type;
    EXPECT_EQ(w, std::vector<double>(3, 42.0)) << type;
  }
}

// A single label trains one column against nobody: every sample is +1 (the
// least-squares fit then pulls every score towards +1).
TEST(OneClass, TrainsOneColumnWithEverySamplePositive) {
  owned_samples data = owned_samples::from_dense({{1, 0}, {0.5, 2}, {-1, 1}}, {7, 7, 7}, 1);
  // An eps of 0.01 is enough for a 1e-6 match, because with no negative samples the tolerance of
  // this primal type scales down to 0.
  classifier_ptr model = train_quietly(data.set, params_for(L2_LS, 0.01, 1));
  ASSERT_EQ(model->nr_class, 1);
  EXPECT_EQ(model->label[0], 7);
  std::vector<double> expected = least_squares_weights(data.set, {1, 1, 1}, {1, 1, 1});
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(model->w[j], expected[j], 1e-6) << j;
  for (int s = 0; s < 3; ++s) EXPECT_EQ(predict_label(model.get(), data.row_pointers[s]), 7);
}

TEST(EmptySet, GivesNoClassesAndRunsNoTwoClassProblem) {
  owned_samples data = owned_samples::from_dense({}, {});
  // With no rows there is no width to take from the data, so it is set by hand; the regression
  // part below reads four weights because of it.
  data.set.feature_count = 4;
  for (int type : all_solver_types()) {
    solver_params params = params_for(type);
    captured_stream output;
    captured_stream errors(captured_stream::standard_error);
    classifier_ptr model(train_classifier({&data.set, &params}));
    std::string printed = output.finish();
    EXPECT_EQ(errors.finish(), "") << type;
    EXPECT_EQ(model->nr_class, 0) << type;
    // Classification yields a label array even for zero classes, unlike regression below, where
    // the pointer must be null.
    EXPECT_NE(model->label, nullptr) << type;
    // Silence is required only of the one-against-rest types, whose loop over classes has nothing
    // to do here; a type that solves all classes at once may still print.
    if (find_solver_kind(type)->shape == problem_shape::one_against_rest) {
      EXPECT_EQ(printed, "") << type;  // no solver ran
    }
  }
  // An empty regression set: no classes, no label array, the optimum w = 0.
  data.set.labels = nullptr;
  data.set.task = task_kind::regression;
  for (int type : regression_solver_types()) {
    solver_params params = params_for(type);
    captured_stream output;
    classifier_ptr model(train_classifier({&data.set, &params}));
    EXPECT_EQ(output.finish(), "") << type;
    EXPECT_EQ(model->nr_class, 0) << type;
    EXPECT_EQ(model->label, nullptr) << type;
    EXPECT_EQ(std::vector<double>(model->w, model->w + 4), std::vector<double>(4, 0.0)) << type;
  }
}

// MCSVM_CS is routed first even with two classes: two columns, the multi-class
// solver's output, and the weights of a direct run on the class numbers.
TEST(CrammerSinger, TwoClassesTrainTwoColumnsThroughTheMultiClassSolver) {
  owned_samples data = owned_samples::from_dense(
      {{1, 0.2}, {0.7, -0.3}, {-1, 0.1}, {-0.6, 0.4}, {0.9, 0.9}}, {4, 4, -4, -4, 4}, 1);
  solver_params params = params_for(MCSVM_CS);
  std::srand(1);
  captured_stream output;
  // Called directly, not through train_quietly, because the printed text is needed for the
  // comparison below.
  classifier_ptr model(train_classifier({&data.set, &params}));
  std::string printed = output.finish();
  ASSERT_EQ(model->nr_class, 2);
  // The bias is not counted in nr_feature, but it has weights: (2 features + bias) * 2 columns
  // gives the 6 values compared below.
  EXPECT_EQ(model->nr_feature, 2);
  EXPECT_EQ(weight_columns(model->nr_class, model->params.solver_type), 2);

  // Grouped order: samples 0, 1, 4 (class 0), then 2, 3 (class 1).
  owned_samples grouped = owned_samples::from_dense(
      {{1, 0.2}, {0.7, -0.3}, {0.9, 0.9}, {-1, 0.1}, {-0.6, 0.4}}, {0, 0, 0, 1, 1}, 1);
  // One cost per class, equal to the default C = 1 of params_for; the eps of 0.01 passed below is
  // its default too.
  std::vector<double> costs = {1, 1}, direct(6);
  std::srand(1);
  captured_stream direct_output;
  crammer_singer_solver(&grouped.set, 2, costs.data(), 0.01, 100000).optimize(direct.data());
  EXPECT_EQ(printed, direct_output.finish());
  EXPECT_EQ(std::vector<double>(model->w, model->w + 6), direct);
  for (int s = 0; s < 5; ++s)
    EXPECT_EQ(predict_label(model.get(), data.row_pointers[s]), data.labels[s]) << s;
}

// Share of samples whose predicted label equals their own. The set must not be empty, as 0 / 0
// would give NaN.
double training_accuracy(const owned_samples& data, const classifier* model) {
  int right = 0;
  for (int s = 0; s < data.set.count; ++s)
    right += predict_label(model, data.row_pointers[s]) == data.labels[s];
  return static_cast<double>(right) / data.set.count;
}

TEST(EndToEnd, EveryTypeSeparatesASeparableProblem) {
  // Two clouds either side of the line x1 + x2 = 1, labels 2 and 5.
  std::vector<std::vector<double>> points;
  std::vector<int> labels;
  for (int i = 0; i < 40; ++i) {
    // t runs from -0.45 to 0.45 and u from 0 to 0.4. The high cloud therefore has x1 + x2 of at
    // least 1.15 + 1.2 = 2.35 and the low one at most -0.15 + 0.2 = 0.05, well clear of the line
    // on both sides.
    double t = 0.15 * (i % 7) - 0.45, u = 0.1 * (i % 5);
    bool high = i % 2 == 0;
    points.push_back({(high ? 1.6 : -0.6) + t, (high ? 1.2 : -0.2) + u});
    labels.push_back(high ? 5 : 2);
  }
  owned_samples data = owned_samples::from_dense(points, labels, 1);
  for (int type : all_solver_types()) {
    // Seeding inside the loop keeps each type's result independent of the types trained before it.
    std::srand(1);
    classifier_ptr model = train_quietly(data.set, params_for(type, 0.01, 1));
    EXPECT_EQ(model->nr_feature, 2) << type;
    EXPECT_EQ(training_accuracy(data, model.get()), 1.0) << "type " << type;
  }
}

TEST(EndToEnd, MultiClassByOneVersusRestAndCrammerSinger) {
  // Four clusters at the corners of a square, two features and a bias.
  const double cx[] = {2, -2, -2, 2}, cy[] = {2, 2, -2, -2};
  std::vector<std::vector<double>> points;
  std::vector<int> labels;
  for (int i = 0; i < 80; ++i) {
    // Gives k = 0, 3, 2, 1 and repeats, so each cluster gets 20 points and the labels first appear
    // as 10, 13, 12, 11. Class numbers thus differ from numeric label order, and a mix-up of the
    // two would ruin the accuracy.
    int k = (i * 7) % 4;
    // The offsets are at most 0.3 on each axis, so clusters centred 4 apart cannot touch.
    points.push_back({cx[k] + 0.3 * std::sin(i), cy[k] + 0.3 * std::cos(3 * i)});
    labels.push_back(10 + k);
  }
  owned_samples data = owned_samples::from_dense(points, labels, 1);
  for (int type : all_solver_types()) {
    std::srand(1);
    classifier_ptr model = train_quietly(data.set, params_for(type, 0.01, 1));
    ASSERT_EQ(model->nr_class, 4) << type;
    // Allows up to 4 of the 80 samples to be wrong, a looser demand than in the two-class test.
    EXPECT_GE(training_accuracy(data, model.get()), 0.95) << "type " << type;
  }
}

}  // namespace

// The cost rule of records.h as the dual solvers read it: a sample of weight
// k / 4 at 4 times the costs has the cost of k copies of it (the same primal
// problem, so the same weights w however differently the duals split); weights
// of 1 change no bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "solvers/crammer_singer.h"
#include "solvers/svm_dual.h"
#include "support/capture_output.h"
#include "support/sample_data.h"

namespace {

std::vector<int> copies_of(int count) {
  std::vector<int> copies(count);
  // The factor 7 makes the counts cycle 1, 4, 3, 2 as i grows, so neighbouring samples differ and
  // no count is 0, which would drop a sample from the repeated set.
  for (int i = 0; i < count; ++i) copies[i] = 1 + (i * 7) % 4;  // 1 .. 4
  return copies;
}

// The set with copies[i] / 4 as its weights, and with weights of 1.
struct weighted_sets {
  explicit weighted_sets(const owned_samples& data, const std::vector<int>& copies)
      : weighted(data), ones(data) {
    // Quarters are exact in binary, so the weights add no rounding of their own: k = 3 gives 0.75,
    // and at four times a cost of 0.8 that is 0.75 * 3.2 = 2.4, the cost of three copies at 0.8.
    for (int k : copies) weighted.weights.push_back(k / 4.0);
    weighted.link();
    ones.weights.assign(copies.size(), 1.0);
    ones.link();
  }
  owned_samples weighted, ones;
};

void expect_near(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
  // A size mismatch returns from this helper only, before the loop could index past the end of b;
  // the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  // The bound is absolute near zero and relative for large weights: with tolerance 1e-6, b[j] = 0
  // allows 1e-6 and b[j] = 99 allows 1e-4.
  for (std::size_t j = 0; j < a.size(); ++j)
    EXPECT_NEAR(a[j], b[j], tolerance * (1 + std::fabs(b[j]))) << "w" << j;
}

struct dual_result {
  std::vector<double> w, alpha;
};

dual_result solve_dual(const sample_set& set, double cp, double cn, dual_loss loss) {
  dual_result r{std::vector<double>(set.feature_count), std::vector<double>(set.count)};
  // Reseeding before each solve gives runs that draw from std::rand the same sequence, which the
  // exact comparisons between two solves rely on.
  std::srand(1);
  captured_stream quiet;
  // The stopping tolerance is far below the 1e-6 used to compare weights, so that two differently
  // posed problems both end close to their common optimum.
  solve_svm_dual_with_alpha(&set, r.w.data(), r.alpha.data(), 1e-10, cp, cn, loss);
  return r;
}

TEST(SampleCosts, DualSolverWeighsEachSampleAsItsCopies) {
  const owned_samples data = owned_samples::random(120, 15, 5, 8, 0.15);
  const std::vector<int> copies = copies_of(data.set.count);
  const owned_samples copied = repeated(data.set, copies);
  const weighted_sets sets(data, copies);
  const double cp = 0.8, cn = 0.3;
  for (dual_loss loss : {dual_loss::hinge, dual_loss::squared_hinge}) {
    SCOPED_TRACE(loss == dual_loss::hinge ? "hinge" : "squared hinge");
    const dual_result by_copies = solve_dual(copied.set, cp, cn, loss);
    const dual_result by_weight = solve_dual(sets.weighted.set, 4 * cp, 4 * cn, loss);
    // Only w is compared here, since the repeated set has a dual variable for each copy and the
    // weighted set one for each sample.
    expect_near(by_weight.w, by_copies.w, 1e-6);

    const dual_result unweighted = solve_dual(data.set, cp, cn, loss);
    const dual_result by_ones = solve_dual(sets.ones.set, cp, cn, loss);
    // Exact equality, not a tolerance: multiplying a cost by 1.0 must leave every step of the
    // solve the same.
    EXPECT_EQ(by_ones.w, unweighted.w);
    EXPECT_EQ(by_ones.alpha, unweighted.alpha);
  }
}

// Three classes around their own centres; labels are class numbers.
owned_samples three_classes(int l, unsigned seed) {
  const owned_samples points = owned_samples::random(l, 6, 4, seed);
  std::vector<std::vector<double>> dense;
  std::vector<int> labels;
  for (int i = 0; i < l; ++i) {
    labels.push_back(i % 3);
    dense.push_back(dense_row(points.set, i));
    // The label doubles as a feature index, so class 0 is shifted along feature 0, class 1 along
    // feature 1 and class 2 along feature 2; this needs at least three features, and the points
    // have six.
    dense.back()[labels.back()] += 1.5;
  }
  return owned_samples::from_dense(dense, labels, 1.0);
}

std::vector<double> solve_multi_class(const sample_set& set, const std::vector<double>& costs,
                                      std::vector<double>* alpha = nullptr) {
  // Both arrays hold three values, one per class, for each feature in w and for each sample in
  // duals.
  std::vector<double> w(static_cast<std::size_t>(set.feature_count) * 3);
  std::vector<double> duals(static_cast<std::size_t>(set.count) * 3);
  std::srand(1);
  captured_stream quiet;
  crammer_singer_solver solver(&set, 3, costs.data(), 1e-9, 100000);
  solver.optimize(w.data(), duals.data());
  if (alpha != nullptr) *alpha = duals;
  return w;
}

TEST(SampleCosts, CrammerSingerWeighsEachSampleAsItsCopies) {
  const owned_samples data = three_classes(90, 4);
  const std::vector<int> copies = copies_of(data.set.count);
  const owned_samples copied = repeated(data.set, copies);
  const weighted_sets sets(data, copies);
  // costs_4 is costs times 4, entry by entry, and must stay so if either list is changed.
  const std::vector<double> costs = {0.5, 1.2, 0.2}, costs_4 = {2, 4.8, 0.8};

  const std::vector<double> by_copies = solve_multi_class(copied.set, costs);
  expect_near(solve_multi_class(sets.weighted.set, costs_4), by_copies, 1e-5);

  std::vector<double> alpha_unweighted, alpha_ones;
  const std::vector<double> unweighted = solve_multi_class(data.set, costs, &alpha_unweighted);
  EXPECT_EQ(solve_multi_class(sets.ones.set, costs, &alpha_ones), unweighted);
  EXPECT_EQ(alpha_ones, alpha_unweighted);
}

}  // namespace

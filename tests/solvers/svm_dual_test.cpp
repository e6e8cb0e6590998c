#include "solvers/svm_dual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "solvers/primal_objectives.h"
#include "solvers/sparse_rows.h"
#include "solvers/trust_region_newton.h"
#include "support/capture_output.h"
#include "support/sample_data.h"

namespace {

constexpr dual_loss hinge = dual_loss::hinge;
constexpr dual_loss squared_hinge = dual_loss::squared_hinge;
const double infinity = std::numeric_limits<double>::infinity();

struct dual_run {
  std::vector<double> w, alpha;
  std::string output;
  solve_summary summary;
};

dual_run run_dual(const sample_set& set, double eps, double cp, double cn, dual_loss type) {
  dual_run run;
  run.w.assign(set.feature_count, std::nan(""));
  run.alpha.assign(set.count, std::nan(""));
  captured_stream capture;
  run.summary = solve_svm_dual_with_alpha(&set, run.w.data(), run.alpha.data(), eps, cp, cn, type);
  run.output = capture.finish();
  return run;
}

// The closing lines a solve with this summary prints after its marks.
std::string closing_lines(const solve_summary& summary) {
  char text[200];
  std::snprintf(text, sizeof text,
                "\noptimization finished, #iter = %d\n%sObjective value = %f\nnSV = %d\n",
                summary.iterations,
                summary.iterations >= 20000 ? "Warning: reaching max number of iterations\n" : "",
                summary.objective, summary.nonzero_duals);
  return text;
}

// The dual problem rebuilt in the test from dense rows and the loss
// definitions, independently of the solver's bookkeeping.
struct dense_dual {
  std::vector<std::vector<double>> x;
  std::vector<double> y, cost, diagonal, upper;
  std::vector<std::vector<double>> hessian;  // y_i y_j x_i.x_j + D_i delta_ij
  dual_loss type;

  dense_dual(const sample_set& set, double cp, double cn, dual_loss loss) : type(loss) {
    for (int i = 0; i < set.count; ++i) {
      x.push_back(dense_row(set, i));
      y.push_back(set.labels[i] > 0 ? 1 : -1);
      // C_i: the side's cost, times the sample's weight when there are weights.
      cost.push_back((y.back() > 0 ? cp : cn) * (set.weights ? set.weights[i] : 1));
      diagonal.push_back(loss == hinge ? 0 : 0.5 / cost.back());
      upper.push_back(loss == hinge ? cost.back() : infinity);
    }
    for (int i = 0; i < l(); ++i) {
      hessian.emplace_back(l());
      for (int j = 0; j < l(); ++j) {
        double dot = 0;
        for (std::size_t k = 0; k < x[i].size(); ++k) dot += x[i][k] * x[j][k];
        hessian[i][j] = y[i] * y[j] * dot + (i == j ? diagonal[i] : 0);
      }
    }
  }
  int l() const { return static_cast<int>(x.size()); }
  double q(int i, int j) const { return hessian[i][j]; }
  double gradient(const std::vector<double>& alpha, int i) const {
    double g = -1;
    for (int j = 0; j < l(); ++j) g += q(i, j) * alpha[j];
    return g;
  }
  double objective(const std::vector<double>& alpha) const {
    double f = 0;
    for (int i = 0; i < l(); ++i)
      for (int j = 0; j < l(); ++j) f += 0.5 * alpha[i] * alpha[j] * q(i, j);
    for (double a : alpha) f -= a;
    return f;
  }
  double projected_gradient(const std::vector<double>& alpha, int i) const {
    double g = gradient(alpha, i);
    if (alpha[i] <= 0) return std::min(g, 0.0);
    if (alpha[i] >= upper[i]) return std::max(g, 0.0);
    return g;
  }
  std::vector<double> weights(const std::vector<double>& alpha) const {
    std::vector<double> w(x.empty() ? 0 : x[0].size(), 0.0);
    for (int i = 0; i < l(); ++i)
      for (std::size_t k = 0; k < w.size(); ++k) w[k] += alpha[i] * y[i] * x[i][k];
    return w;
  }
  double primal(const std::vector<double>& w) const {
    double p = 0;
    for (double v : w) p += 0.5 * v * v;
    for (int i = 0; i < l(); ++i) {
      double margin = 0;
      for (std::size_t k = 0; k < w.size(); ++k) margin += w[k] * x[i][k];
      double slack = std::max(0.0, 1 - y[i] * margin);
      p += cost[i] * (type == hinge ? slack : slack * slack);
    }
    return p;
  }
  // Projected gradient descent with step 1/L, L a Gershgorin bound on the
  // Hessian's largest eigenvalue: a method with nothing in common with
  // coordinate descent, run far past convergence on tiny problems.
  std::vector<double> solve_by_projected_gradient(int steps) const {
    double lipschitz = 0;
    for (int i = 0; i < l(); ++i) {
      double row = 0;
      for (int j = 0; j < l(); ++j) row += std::fabs(q(i, j));
      lipschitz = std::max(lipschitz, row);
    }
    std::vector<double> alpha(l(), 0.0), g(l());
    for (int step = 0; step < steps; ++step) {
      for (int i = 0; i < l(); ++i) g[i] = gradient(alpha, i);
      for (int i = 0; i < l(); ++i)
        alpha[i] = std::min(std::max(alpha[i] - g[i] / lipschitz, 0.0), upper[i]);
    }
    return alpha;
  }
};

const char* loss_name(dual_loss type) { return type == hinge ? "hinge" : "squared hinge"; }

// The set with unequal, non-integer weights in [0.3, 2.7] (the dual solver is
// never given a zero weight), so that each C_i differs from its side's cost.
owned_samples with_weights(owned_samples data) {
  for (int i = 0; i < data.set.count; ++i) data.weights.push_back(0.3 + 0.24 * ((i * 7) % 11));
  data.link();
  return data;
}

TEST(SolveSvmDual, ReachesTheDualOptimumWithASmallDualityGap) {
  struct {
    dual_loss type;
    double cp, cn;
    int l, n, nonzeros;
    unsigned seed;
    bool weighted = false;
  } cases[] = {
      {squared_hinge, 1, 1, 80, 12, 5, 1},
      {squared_hinge, 4, 0.25, 80, 12, 5, 2},
      {squared_hinge, 0.05, 2, 120, 30, 8, 3},
      {hinge, 1, 1, 80, 12, 5, 4},
      {hinge, 4, 0.25, 80, 12, 5, 5},
      {hinge, 0.05, 2, 120, 30, 8, 6},
      {hinge, 100, 100, 60, 40, 10, 7},  // large costs: many alphas strictly inside (0, C)
      {squared_hinge, 4, 0.25, 80, 12, 5, 8, true},
      {hinge, 4, 0.25, 80, 12, 5, 9, true},
      {hinge, 0.05, 2, 120, 30, 8, 10, true},
  };
  const double eps = 1e-6;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(loss_name(c.type)) + " Cp " + std::to_string(c.cp) + " Cn " +
                 std::to_string(c.cn) + " seed " + std::to_string(c.seed) +
                 (c.weighted ? " weighted" : ""));
    owned_samples data = owned_samples::random(c.l, c.n, c.nonzeros, c.seed, 0.1);
    if (c.weighted) data = with_weights(data);
    dual_run run = run_dual(data.set, eps, c.cp, c.cn, c.type);
    dense_dual dual(data.set, c.cp, c.cn, c.type);

    // Feasible, and w is the image of alpha.
    std::vector<double> w_of_alpha = dual.weights(run.alpha);
    for (int k = 0; k < data.set.feature_count; ++k)
      ASSERT_NEAR(run.w[k], w_of_alpha[k], 1e-9 * (1 + std::fabs(w_of_alpha[k])));
    int support_vectors = 0;
    double worst_projected_gradient = 0;
    for (int i = 0; i < dual.l(); ++i) {
      ASSERT_GE(run.alpha[i], 0);
      ASSERT_LE(run.alpha[i], dual.upper[i]);
      support_vectors += run.alpha[i] > 0;
      worst_projected_gradient =
          std::max(worst_projected_gradient, std::fabs(dual.projected_gradient(run.alpha, i)));
    }
    // KKT: every projected gradient vanishes to within the tolerance. The
    // last pass measured each one before the steps that followed it in that
    // pass, which are tiny but not zero: hence the factor 2.
    EXPECT_LE(worst_projected_gradient, 2 * eps);

    // Weak duality: primal >= -f. Writing m_i = y_i w.x_i, the gap is
    //   hinge:          sum_i alpha_i (m_i - 1) + C_i max(0, 1 - m_i)
    //   squared hinge:  sum_i alpha_i g_i - D_i alpha_i^2 / 2 + C_i max(0, 1 - m_i)^2,
    // and each term is at most 2 C_i |pg_i| (hinge) or 2 C_i pg_i^2 (squared,
    // since C_i D_i = 1/2), so the KKT tolerance bounds it.
    double primal = dual.primal(run.w);
    double dual_value = dual.objective(run.alpha);
    double gap_bound = 0;
    for (int i = 0; i < dual.l(); ++i)
      gap_bound += 2 * dual.cost[i] * (c.type == hinge ? 2 * eps : 4 * eps * eps);
    EXPECT_GE(primal + dual_value, -1e-12 * primal);
    EXPECT_LE(primal + dual_value, gap_bound + 1e-12 * primal);
    EXPECT_LE(primal + dual_value, 1e-5 * primal);

    // The summary's numbers: its gap is the one above, from the solver's w.
    EXPECT_NEAR(run.summary.objective, dual_value, 1e-9 * (1 + std::fabs(dual_value)));
    EXPECT_EQ(run.summary.nonzero_duals, support_vectors);
    EXPECT_EQ(run.summary.reason, stop_reason::tolerance_met);
    EXPECT_LE(run.summary.optimality, eps);
    ASSERT_TRUE(run.summary.has_duality_gap);
    EXPECT_NEAR(run.summary.duality_gap, primal + dual_value, 1e-9 * primal);
  }
}

TEST(SolveSvmDual, AgreesWithProjectedGradientOnATinyDual) {
  const std::vector<std::vector<double>> rows = {{1.0, 0.5, 0.0},  {0.2, -1.0, 0.7},
                                                 {-0.8, 0.3, 0.4}, {0.0, 0.9, -0.6},
                                                 {1.2, 0.0, 0.3},  {-0.4, -0.7, 0.0}};
  const std::vector<int> labels = {1, -1, 1, -1, -1, 1};  // not separable by a hyperplane
  struct {
    dual_loss type;
    double cp, cn;
    std::vector<double> weights;  // empty: none
  } cases[] = {{squared_hinge, 1, 1, {}},
               {squared_hinge, 3, 0.2, {}},
               {hinge, 1, 1, {}},
               {hinge, 0.3, 2, {}},
               {squared_hinge, 3, 0.2, {0.3, 2.7, 1.4, 0.55, 1.9, 0.8}},
               {hinge, 0.3, 2, {2.7, 0.3, 0.8, 1.9, 0.55, 1.4}}};
  for (double bias : {-1.0, 1.0})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(loss_name(c.type)) + " Cp " + std::to_string(c.cp) + " bias " +
                   std::to_string(bias) + (c.weights.empty() ? "" : " weighted"));
      owned_samples data = owned_samples::from_dense(rows, labels, bias);
      data.weights = c.weights;
      data.link();
      dual_run run = run_dual(data.set, 1e-12, c.cp, c.cn, c.type);
      dense_dual dual(data.set, c.cp, c.cn, c.type);
      std::vector<double> alpha = dual.solve_by_projected_gradient(50000);
      // The primal is strongly convex, so w is unique even where alpha is not.
      std::vector<double> w = dual.weights(alpha);
      for (std::size_t k = 0; k < w.size(); ++k) EXPECT_NEAR(run.w[k], w[k], 1e-8) << k;
      EXPECT_NEAR(dual.objective(run.alpha), dual.objective(alpha), 1e-10);
    }
}

// The squared hinge has the same primal as L2LOSS_SVM, minimised there by a
// trust-region Newton method: a second, unrelated route to the same w.
TEST(SolveSvmDual, SquaredHingeAgreesWithThePrimalNewtonSolve) {
  for (unsigned seed : {21u, 22u}) {
    owned_samples data = owned_samples::random(200, 25, 6, seed, 0.1);
    const double cp = seed == 21 ? 0.5 : 3, cn = seed == 21 ? 2 : 0.1;
    dual_run run = run_dual(data.set, 1e-9, cp, cn, squared_hinge);
    std::vector<double> w(data.set.feature_count);
    {
      captured_stream quiet;
      l2loss_svm_fun primal(&data.set, cp, cn);
      trust_region_newton(&primal, 1e-12, 1000).minimize(w.data());
    }
    for (std::size_t k = 0; k < w.size(); ++k)
      EXPECT_NEAR(run.w[k], w[k], 1e-6 * (1 + std::fabs(w[k]))) << "seed " << seed << " w" << k;
  }
}

// The samples in the order the first pass will visit them: the shared shuffle
// over the identity order, replayed with the same seed, tells which index is
// visited k-th.
owned_samples visited_in_order(const std::vector<std::vector<double>>& rows,
                               const std::vector<int>& labels, unsigned seed) {
  const int l = static_cast<int>(rows.size());
  std::vector<int> order(l);
  for (int k = 0; k < l; ++k) order[k] = k;
  std::srand(seed);
  solve_context().shuffle_prefix(order.data(), l);
  std::vector<std::vector<double>> placed(l);
  std::vector<int> placed_labels(l);
  for (int k = 0; k < l; ++k) {
    placed[order[k]] = rows[k];
    placed_labels[order[k]] = labels[k];
  }
  return owned_samples::from_dense(placed, placed_labels);
}

// Exact progress and summary texts on problems whose passes can be traced by
// hand. The number of rand() draws (active per pass) is checked by comparing
// the generator's next value with a replay of the same seed.
TEST(SolveSvmDual, PrintsExactProgressAndSummaryAndDrawsOncePerActiveSample) {
  // Hinge, one feature, Cp 1, Cn 0.1. Pass 1 visits the negative sample
  // first (it reaches its bound at w = -0.1), then the positive one (reaches
  // 1, w = 0.9): projected gradients -1 and -1.1. Pass 2 finds the negative
  // sample at its bound with g = -1.9 < -1.1 and shrinks it; the other has
  // pg = 0, so the active set has converged: "*". Pass 3 over both stops.
  owned_samples reset_case = visited_in_order({{1}, {1}}, {-1, 1}, 1);
  // Hinge, Cp 1e6, Cn 0.1. The same pattern on feature 1 (the negative row
  // is 2, so after pass 1 its g = -3), beside two positive rows on features
  // 2-3 whose signed rows are nearly opposite: their 2x2 dual contracts by
  // about 1 - 1e-6 per pass, with gradients near -2 throughout. Pass 1's
  // lowest projected gradient is thus about -2, the negative sample is shrunk
  // in pass 2 and never comes back (no pass converges, the positive sample
  // on feature 1 keeps pg = 0): 4 + 4 + 3 x 19998 draws.
  owned_samples limit_case =
      visited_in_order({{2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 1e-3}}, {-1, 1, 1, 1}, 1);
  owned_samples empty = owned_samples::from_dense({}, {});
  owned_samples single = owned_samples::from_dense({{2}}, {1});
  owned_samples twins = owned_samples::from_dense({{1}, {1}}, {1, 1});
  struct {
    const char* name;
    const owned_samples* data;
    double cp, cn;
    std::string expected;  // the marks only when check_marks
    bool check_marks;
    int draws;
  } cases[] = {
      {"empty problem stops after one pass", &empty, 1, 1,
       "\noptimization finished, #iter = 1\nObjective value = 0.000000\nnSV = 0\n", false, 0},
      {"one free sample is solved in one pass", &single, 1, 1,
       // alpha = 1/4, w = 1/2: f = 1/8 - 1/4
       "\noptimization finished, #iter = 1\nObjective value = -0.125000\nnSV = 1\n", false, 1},
      {"twins at their bound stop on the second pass", &twins, 0.3, 0.3,
       // w = 0.6: f = 0.18 - 0.6
       "\noptimization finished, #iter = 2\nObjective value = -0.420000\nnSV = 2\n", false, 4},
      {"shrinking then a reset", &reset_case, 1, 0.1,
       // w = 0.9: f = 0.405 - 1.1
       "*\noptimization finished, #iter = 3\nObjective value = -0.695000\nnSV = 2\n", false, 6},
      {"pass limit with a sample shrunk for good", &limit_case, 1e6, 0.1, std::string(2000, '.'),
       true, 8 + 3 * 19998},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::srand(1);
    dual_run run = run_dual(c.data->set, 0.01, c.cp, c.cn, hinge);
    const int next_value = std::rand();
    if (c.check_marks) {
      EXPECT_EQ(run.summary.iterations, 20000);
      EXPECT_EQ(run.summary.reason, stop_reason::iteration_limit);
      EXPECT_EQ(run.summary.nonzero_duals, 4);
      EXPECT_EQ(run.output, c.expected + closing_lines(run.summary));
    } else {
      EXPECT_EQ(run.output, c.expected);
    }
    std::srand(1);
    for (int k = 0; k < c.draws; ++k) std::rand();
    EXPECT_EQ(next_value, std::rand()) << "expected " << c.draws << " draws";
  }
}

TEST(SolveSvmDual, MarksADotEveryTenPassesAndAStarOnEachReset) {
  for (dual_loss type : {squared_hinge, hinge}) {
    SCOPED_TRACE(loss_name(type));
    owned_samples data = owned_samples::random(400, 50, 6, 11, 0.2);
    dual_run run = run_dual(data.set, 1e-4, 1, 1, type);
    const std::string closing = closing_lines(run.summary);
    ASSERT_GE(run.output.size(), closing.size()) << run.output;
    const std::string marks = run.output.substr(0, run.output.size() - closing.size());
    EXPECT_EQ(run.output.substr(marks.size()), closing);
    ASSERT_EQ(marks.find_first_not_of(".*"), std::string::npos) << run.output;
    EXPECT_EQ(std::count(marks.begin(), marks.end(), '.'), run.summary.iterations / 10);
    // A noisy problem at a tight tolerance shrinks, so at least one reset.
    EXPECT_GE(std::count(marks.begin(), marks.end(), '*'), 1);
  }
}

// A row with no entries has q = 0 under the hinge loss; the step -g / q is
// +inf, which must send alpha to its bound rather than produce NaN.
TEST(SolveSvmDual, EmptyRowUnderHingeGoesStraightToItsBound) {
  owned_samples with_empty =
      owned_samples::from_dense({{1, 0}, {0, 1}, {}, {0.5, 0.5}}, {1, -1, 1, -1});
  owned_samples without = owned_samples::from_dense({{1, 0}, {0, 1}, {0.5, 0.5}}, {1, -1, -1});
  dual_run run = run_dual(with_empty.set, 1e-10, 0.7, 0.4, hinge);
  dual_run reference = run_dual(without.set, 1e-10, 0.7, 0.4, hinge);
  EXPECT_EQ(run.alpha[2], 0.7);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(run.w[k], reference.w[k], 1e-9) << k;
  EXPECT_EQ(run.summary.nonzero_duals, reference.summary.nonzero_duals + 1);
  // The empty row adds -alpha = -0.7 to the dual objective.
  EXPECT_NEAR(run.summary.objective, reference.summary.objective - 0.7, 1e-9);
}

TEST(SolveSvmDual, LabelsZeroOrNegativeCountAsNegative) {
  const std::vector<std::vector<double>> rows = {
      {1, 0.2}, {-0.3, 1}, {0.5, -0.5}, {0.1, 0.9}, {-1, -0.4}};
  owned_samples raw = owned_samples::from_dense(rows, {0, -7, 2, 1, -1});
  owned_samples signs = owned_samples::from_dense(rows, {-1, -1, 1, 1, -1});
  for (dual_loss type : {squared_hinge, hinge}) {
    std::srand(3);
    dual_run a = run_dual(raw.set, 1e-3, 2, 0.5, type);
    std::srand(3);
    dual_run b = run_dual(signs.set, 1e-3, 2, 0.5, type);
    EXPECT_EQ(a.w, b.w) << loss_name(type);
    EXPECT_EQ(a.alpha, b.alpha) << loss_name(type);
  }
}

dual_run run_dual_from(const sample_set& set, std::vector<double> alpha, double eps, double cp,
                       double cn, dual_loss type) {
  dual_run run;
  run.w.assign(set.feature_count, std::nan(""));
  run.alpha = std::move(alpha);
  captured_stream capture;
  run.summary = solve_svm_dual_from_alpha(&set, run.w.data(), run.alpha.data(), eps, cp, cn, type);
  run.output = capture.finish();
  return run;
}

// A model-selection sweep restarts the solver from the optimum at the previous
// cost. The start must be clipped to the new bounds (U = C under the hinge, so a
// smaller C' leaves the old duals outside), w must be rebuilt from it, and the
// result must be the optimum at C', as a cold start finds it.
TEST(SolveSvmDualFromAlpha, WarmStartFromTheOptimumAtCReachesTheOptimumAtCPrime) {
  struct {
    dual_loss type;
    double c, c_prime;
  } cases[] = {{hinge, 1, 2},         {hinge, 4, 0.5},         {hinge, 100, 10},     {hinge, 1, 1},
               {squared_hinge, 1, 2}, {squared_hinge, 4, 0.5}, {squared_hinge, 1, 1}};
  const double eps = 1e-7;
  owned_samples data = owned_samples::random(120, 25, 6, 12, 0.15);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(loss_name(c.type)) + " C " + std::to_string(c.c) + " -> " +
                 std::to_string(c.c_prime));
    std::srand(5);
    const dual_run at_c = run_dual(data.set, eps, c.c, c.c, c.type);
    std::srand(5);
    const dual_run warm = run_dual_from(data.set, at_c.alpha, eps, c.c_prime, c.c_prime, c.type);
    std::srand(5);
    const dual_run cold = run_dual(data.set, eps, c.c_prime, c.c_prime, c.type);

    const dense_dual dual(data.set, c.c_prime, c.c_prime, c.type);
    const std::vector<double> w_of_alpha = dual.weights(warm.alpha);
    double worst_projected_gradient = 0;
    for (int i = 0; i < dual.l(); ++i) {
      ASSERT_GE(warm.alpha[i], 0);
      ASSERT_LE(warm.alpha[i], dual.upper[i]);
      worst_projected_gradient =
          std::max(worst_projected_gradient, std::fabs(dual.projected_gradient(warm.alpha, i)));
    }
    EXPECT_LE(worst_projected_gradient, 2 * eps);
    for (int k = 0; k < data.set.feature_count; ++k) {
      EXPECT_NEAR(warm.w[k], w_of_alpha[k], 1e-9 * (1 + std::fabs(w_of_alpha[k]))) << k;
      EXPECT_NEAR(warm.w[k], cold.w[k], 1e-5 * (1 + std::fabs(cold.w[k]))) << k;
    }
    EXPECT_NEAR(dual.objective(warm.alpha), dual.objective(cold.alpha),
                1e-9 * (1 + std::fabs(dual.objective(cold.alpha))));
    if (c.c == c.c_prime) {  // already optimal: a warm restart needs far fewer passes
      EXPECT_LT(2 * warm.summary.iterations, cold.summary.iterations);
    }
  }
}

TEST(SolveSvmDualFromAlpha, StartOutsideTheBoundsIsClippedIntoThem) {
  owned_samples data = owned_samples::random(40, 10, 4, 3, 0.2);
  const double eps = 1e-8, cost = 0.5;
  // Below 0, NaN, above U = C under the hinge, and inside.
  std::vector<double> start(data.set.count);
  for (int i = 0; i < data.set.count; ++i)
    start[i] = i % 4 == 0 ? -3 : i % 4 == 1 ? std::nan("") : i % 4 == 2 ? 7 : 0.25;
  for (dual_loss type : {hinge, squared_hinge}) {
    SCOPED_TRACE(loss_name(type));
    const dual_run warm = run_dual_from(data.set, start, eps, cost, cost, type);
    const dense_dual dual(data.set, cost, cost, type);
    for (int i = 0; i < dual.l(); ++i) {
      ASSERT_GE(warm.alpha[i], 0) << i;
      ASSERT_LE(warm.alpha[i], dual.upper[i]) << i;
      EXPECT_LE(std::fabs(dual.projected_gradient(warm.alpha, i)), 2 * eps) << i;
    }
    const std::vector<double> w_of_alpha = dual.weights(warm.alpha);
    for (int k = 0; k < data.set.feature_count; ++k)
      EXPECT_NEAR(warm.w[k], w_of_alpha[k], 1e-9 * (1 + std::fabs(w_of_alpha[k]))) << k;
  }
}

}  // namespace

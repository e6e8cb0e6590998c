#include "solvers/crammer_singer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/capture_output.h"
#include "support/sample_data.h"

// Reaches the private sub-problem of a solver built over an empty set.
struct crammer_singer_solver_probe {
  static std::vector<double> solve(const std::vector<double>& coef, double A, int t, double C_t) {
    sample_set none{0, 0, nullptr, nullptr, -1};
    const int a = static_cast<int>(coef.size());
    std::vector<double> costs(a + 1, C_t);
    crammer_singer_solver solver(&none, a + 1, costs.data(), 0.1, 1);
    std::copy(coef.begin(), coef.end(), solver.subproblem_coef);
    std::vector<double> beta(a);
    solver.solve_class_subproblem(A, t, C_t, a, beta.data());
    return beta;
  }
};

namespace {

// Dense rows near one random centre per class; labels are class numbers.
// Rows listed in empty_rows are all zeros (no entries at all without a bias).
owned_samples make_problem(int l, int n, int k, unsigned seed, double bias = -1,
                           std::vector<int> empty_rows = {}) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0.0, 0.8);
  std::vector<std::vector<double>> centres(k, std::vector<double>(n));
  for (auto& c : centres)
    for (double& v : c) v = noise(generator);
  std::vector<std::vector<double>> dense(l, std::vector<double>(n));
  std::vector<int> labels(l);
  for (int i = 0; i < l; ++i) {
    labels[i] = i % k;
    for (int j = 0; j < n; ++j) dense[i][j] = centres[labels[i]][j] + noise(generator);
  }
  for (int i : empty_rows) std::fill(dense[i].begin(), dense[i].end(), 0.0);
  return owned_samples::from_dense(dense, labels, bias);
}

struct solve_result {
  std::vector<double> w, alpha;
  std::string output;
  solve_summary summary;
};

solve_result run(const sample_set& set, int k, const std::vector<double>& costs, double eps,
                 int limit = 100000) {
  solve_result r;
  r.w.assign(static_cast<std::size_t>(set.feature_count) * k,
             std::numeric_limits<double>::quiet_NaN());  // every entry must be overwritten
  r.alpha.assign(static_cast<std::size_t>(set.count) * k, 0.0);
  std::srand(1);
  crammer_singer_solver solver(&set, k, costs.data(), eps, limit);
  captured_stream out;
  r.summary = solver.optimize(r.w.data(), r.alpha.data());
  r.output = out.finish();
  return r;
}

double score(const sample_set& set, int i, const std::vector<double>& w, int k, int m) {
  double s = 0;
  for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
    s += e->value * w[(e->index - 1) * k + m];
  return s;
}

// C_i: the cost of the sample's class, times its weight when the set has weights.
double cost_of(const sample_set& set, const std::vector<double>& costs, int i) {
  return costs[set.labels[i]] * (set.weights ? set.weights[i] : 1);
}

double half_squared_norm(const std::vector<double>& w) {
  double s = 0;
  for (double v : w) s += v * v;
  return s / 2;
}

double primal_objective(const sample_set& set, int k, const std::vector<double>& costs,
                        const std::vector<double>& w) {
  double loss = 0;
  for (int i = 0; i < set.count; ++i) {
    const int y = set.labels[i];
    double worst = 0;
    for (int m = 0; m < k; ++m)
      if (m != y) worst = std::max(worst, 1 + score(set, i, w, k, m) - score(set, i, w, k, y));
    loss += cost_of(set, costs, i) * worst;
  }
  return half_squared_norm(w) + loss;
}

// w_m = sum_i alpha_i^m x_i, rebuilt from the duals alone.
std::vector<double> weights_of(const sample_set& set, int k, const std::vector<double>& alpha) {
  std::vector<double> w(static_cast<std::size_t>(set.feature_count) * k, 0.0);
  for (int i = 0; i < set.count; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
      for (int m = 0; m < k; ++m) w[(e->index - 1) * k + m] += alpha[i * k + m] * e->value;
  return w;
}

double dual_objective(const sample_set& set, int k, const std::vector<double>& alpha) {
  double linear = 0;
  for (int i = 0; i < set.count; ++i)
    for (int m = 0; m < k; ++m)
      if (m != set.labels[i]) linear += alpha[i * k + m];
  return half_squared_norm(weights_of(set, k, alpha)) + linear;
}

// The largest dual violation left: max_m G_i^m - min G_i^m over the variables
// below their bound, over the non-empty rows.
double largest_violation(const sample_set& set, int k, const std::vector<double>& costs,
                         const solve_result& r) {
  double largest = 0;
  for (int i = 0; i < set.count; ++i) {
    if (set.rows[i][0].index == -1) continue;
    const int y = set.labels[i];
    double high = -INFINITY, low = INFINITY;
    for (int m = 0; m < k; ++m) {
      const double g = score(set, i, r.w, k, m) + (m != y);
      const double a = r.alpha[i * k + m];
      high = std::max(high, g);
      if (a < (m == y ? cost_of(set, costs, i) : 0.0)) low = std::min(low, g);
    }
    largest = std::max(largest, high - low);
  }
  return largest;
}

// Feasibility, agreement of w with its duals and with the summary, and the
// duality gap P(w) + D(alpha) (the dual optimum is minus the primal one).
void expect_optimal(const sample_set& set, int k, const std::vector<double>& costs,
                    const solve_result& r, double gap_tolerance) {
  int nonzero = 0;
  for (int i = 0; i < set.count; ++i) {
    double sum = 0;
    for (int m = 0; m < k; ++m) {
      const double a = r.alpha[i * k + m];
      sum += a;
      nonzero += a != 0;
      if (m == set.labels[i]) {
        EXPECT_LE(a, cost_of(set, costs, i)) << "sample " << i;
      } else {
        EXPECT_LE(a, 0.0) << "sample " << i << " class " << m;
      }
    }
    EXPECT_NEAR(sum, 0.0, 1e-12) << "sample " << i;
  }
  const std::vector<double> rebuilt = weights_of(set, k, r.alpha);
  for (std::size_t j = 0; j < r.w.size(); ++j) EXPECT_NEAR(r.w[j], rebuilt[j], 1e-9) << j;

  const double dual = dual_objective(set, k, r.alpha);
  EXPECT_NEAR(r.summary.objective, dual, 1e-9 * (1 + std::fabs(dual)));
  EXPECT_EQ(r.summary.nonzero_duals, nonzero);
  const double primal = primal_objective(set, k, costs, r.w);
  EXPECT_NEAR(primal, -dual, gap_tolerance);
  ASSERT_TRUE(r.summary.has_duality_gap);
  EXPECT_NEAR(r.summary.duality_gap, primal + dual, 1e-9 * (1 + std::fabs(primal)));
}

// Projection onto {b >= 0, sum b <= C}: clip, and if the sum is still too
// large, the simplex of radius C.
void project_capped(std::vector<double>& b, double C) {
  double sum = 0;
  for (double& v : b) sum += v = std::max(v, 0.0);
  if (sum <= C) return;
  std::vector<double> sorted = b;
  std::sort(sorted.rbegin(), sorted.rend());
  double running = 0, tau = 0;
  for (std::size_t r = 0; r < sorted.size(); ++r) {
    running += sorted[r];
    const double candidate = (running - C) / (r + 1);
    if (sorted[r] > candidate) tau = candidate;
  }
  for (double& v : b) v = std::max(v - tau, 0.0);
}

// Accelerated projected gradient on the dual written in b_i^m = -alpha_i^m
// (m != y_i), alpha_i^(y_i) = sum_m b_i^m: each sample's b lies in a capped
// simplex, and D's Hessian in b is bounded by k sum_i |x_i|^2. Returns alpha.
std::vector<double> projected_dual_solve(const sample_set& set, int k,
                                         const std::vector<double>& costs, int iterations) {
  const int l = set.count;
  auto alpha_of = [&](const std::vector<double>& b) {
    std::vector<double> alpha(l * k, 0.0);
    for (int i = 0; i < l; ++i)
      for (int m = 0; m < k; ++m)
        if (m != set.labels[i]) {
          alpha[i * k + m] = -b[i * k + m];
          alpha[i * k + set.labels[i]] += b[i * k + m];
        }
    return alpha;
  };
  double lipschitz = 0;
  for (int i = 0; i < l; ++i)
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
      lipschitz += k * e->value * e->value;
  std::vector<double> b(l * k, 0.0), point = b;
  for (int it = 1; it <= iterations; ++it) {
    const std::vector<double> w = weights_of(set, k, alpha_of(point));
    std::vector<double> next = point;
    for (int i = 0; i < l; ++i) {
      const int y = set.labels[i];
      std::vector<double> slice;
      for (int m = 0; m < k; ++m) {
        if (m == y) continue;
        const double gradient = score(set, i, w, k, y) - score(set, i, w, k, m) - 1;
        slice.push_back(point[i * k + m] - gradient / lipschitz);
      }
      project_capped(slice, cost_of(set, costs, i));
      for (int m = 0, q = 0; m < k; ++m)
        if (m != y) next[i * k + m] = slice[q++];
    }
    const double momentum = (it - 1.0) / (it + 2.0);
    for (std::size_t j = 0; j < b.size(); ++j) point[j] = next[j] + momentum * (next[j] - b[j]);
    b = next;
  }
  return alpha_of(b);
}

TEST(CrammerSinger, ReachesTheOptimumWithFeasibleDualsAndASmallGap) {
  struct {
    const char* name;
    int l, n, k;
    double bias;
    std::vector<double> costs;
    double eps;
  } cases[] = {
      {"three classes, equal costs", 30, 4, 3, -1, {1, 1, 1}, 1e-6},
      {"three classes, unequal costs, bias", 40, 3, 3, 1, {1, 4, 0.25}, 1e-6},
      {"five classes, small costs", 50, 6, 5, 1, {0.1, 0.1, 0.1, 0.1, 0.1}, 1e-6},
      {"two classes give two columns", 24, 3, 2, 1, {2, 0.5}, 1e-6},
      {"loose tolerance still feasible", 60, 5, 4, -1, {1, 1, 1, 1}, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owned_samples data = make_problem(c.l, c.n, c.k, 7 + c.l, c.bias);
    solve_result r = run(data.set, c.k, c.costs, c.eps);
    ASSERT_EQ(r.w.size(), static_cast<std::size_t>(data.set.feature_count) * c.k);
    // The loose run's gap is bounded by C times its violation per sample.
    expect_optimal(data.set, c.k, c.costs, r, c.eps < 1e-3 ? 1e-4 : c.l * c.eps);
    // The stop comes after a pass over every sample and class that found no
    // violation above eps (later steps of that pass move w only a little).
    EXPECT_LE(largest_violation(data.set, c.k, c.costs, r), 2 * c.eps);
    if (c.k == 2) {
      // sum_m alpha_i^m = 0 makes the two columns opposite.
      for (int j = 0; j < data.set.feature_count; ++j)
        EXPECT_NEAR(r.w[2 * j], -r.w[2 * j + 1], 1e-12);
    }
  }
}

TEST(CrammerSinger, AgreesWithAnIndependentProjectedDualSolve) {
  struct {
    const char* name;
    std::vector<double> weights;  // empty: none
  } cases[] = {
      {"class costs only", {}},
      // Each sample's box is its class cost times its weight.
      {"unequal non-integer weights", {0.3, 2.7, 1.4, 0.55, 1.9, 0.8, 2.2, 1.1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owned_samples data = make_problem(8, 2, 3, 3, 1);
    data.weights = c.weights;
    data.link();
    const std::vector<double> costs = {1, 0.5, 2};
    const std::vector<double> oracle_alpha = projected_dual_solve(data.set, 3, costs, 200000);
    const std::vector<double> oracle_w = weights_of(data.set, 3, oracle_alpha);
    const double oracle_dual = dual_objective(data.set, 3, oracle_alpha);
    ASSERT_NEAR(primal_objective(data.set, 3, costs, oracle_w), -oracle_dual, 1e-9);

    solve_result r = run(data.set, 3, costs, 1e-9);
    // The primal is 1-strongly convex, so |w - w*|^2 <= 2 (P(w) - P*): w is unique.
    for (std::size_t j = 0; j < oracle_w.size(); ++j) EXPECT_NEAR(r.w[j], oracle_w[j], 1e-6) << j;
    EXPECT_NEAR(dual_objective(data.set, 3, r.alpha), oracle_dual, 1e-9);
    EXPECT_NEAR(primal_objective(data.set, 3, costs, r.w), -oracle_dual, 1e-8);
    expect_optimal(data.set, 3, costs, r, 1e-8);
  }
}

// The exact minimiser of 1/2 A |beta|^2 + coef.beta over beta_t <= C_t,
// beta_p <= 0 otherwise, sum beta = 0 (t active) or -C_t (t >= a: the shrunk
// own class sits at C_t), found by trying every set of variables held at
// their bounds and keeping the best feasible candidate.
std::vector<double> brute_force_subproblem(const std::vector<double>& coef, double A, int t,
                                           double C_t) {
  const int a = static_cast<int>(coef.size());
  const double target = t < a ? 0 : -C_t;
  auto bound = [&](int p) { return p == t ? C_t : 0.0; };
  std::vector<double> best;
  double best_value = std::numeric_limits<double>::infinity();
  for (unsigned fixed = 0; fixed < (1u << a); ++fixed) {
    std::vector<double> beta(a);
    double rest = target, free_coef = 0;
    int free_count = 0;
    for (int p = 0; p < a; ++p) {
      if (fixed >> p & 1) {
        rest -= beta[p] = bound(p);
      } else {
        ++free_count;
        free_coef += coef[p];
      }
    }
    if (free_count == 0 && std::fabs(rest) > 1e-12) continue;
    // Free variables: A beta_p + coef_p = lambda, summing to rest.
    const double lambda = free_count ? (A * rest + free_coef) / free_count : 0;
    bool feasible = true;
    double value = 0;
    for (int p = 0; p < a; ++p) {
      if (!(fixed >> p & 1)) beta[p] = (lambda - coef[p]) / A;
      feasible = feasible && beta[p] <= bound(p) + 1e-12;
      value += 0.5 * A * beta[p] * beta[p] + coef[p] * beta[p];
    }
    if (feasible && value < best_value) {
      best_value = value;
      best = beta;
    }
  }
  return best;
}

TEST(CrammerSingerSubproblem, MatchesBruteForce) {
  struct {
    const char* name;
    std::vector<double> coef;
    double A;
    int t;
    double C_t;
  } cases[] = {
      {"own class free", {0.3, 1.0, -0.2}, 2.0, 0, 1.0},
      {"own class at its cost", {-5.0, 1.0, 1.2}, 1.0, 0, 0.5},
      {"own class in the middle", {1.0, -0.4, 0.7, 0.9}, 0.7, 1, 3.0},
      {"two positions", {0.0, 1.0}, 1.0, 1, 1.0},
      {"own class shrunk, t >= a", {0.4, -0.1, 0.8}, 1.5, 3, 0.6},
      {"own class shrunk, one position", {0.2}, 1.0, 2, 0.3},
      {"ties sort either way", {0.5, 0.5, 0.5, -1.0}, 1.0, 3, 1.0},
      {"ties with the own class", {1.0, 0.0, 1.0}, 1.0, 1, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> expected = brute_force_subproblem(c.coef, c.A, c.t, c.C_t);
    const std::vector<double> got = crammer_singer_solver_probe::solve(c.coef, c.A, c.t, c.C_t);
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t p = 0; p < got.size(); ++p) EXPECT_NEAR(got[p], expected[p], 1e-12) << p;
  }
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> coef(-2.0, 2.0), scale(0.1, 3.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int a = 2 + trial % 4;
    const int t = trial % (a + 1);  // t == a: the own class is shrunk
    std::vector<double> c(a);
    for (double& v : c) v = coef(generator);
    const double A = scale(generator), C_t = scale(generator);
    const std::vector<double> expected = brute_force_subproblem(c, A, t, C_t);
    const std::vector<double> got = crammer_singer_solver_probe::solve(c, A, t, C_t);
    for (int p = 0; p < a; ++p) EXPECT_NEAR(got[p], expected[p], 1e-10) << "trial " << trial;
  }
}

TEST(CrammerSinger, PrintsExactSummariesForDegenerateRuns) {
  owned_samples three = make_problem(9, 3, 3, 5, 1);
  owned_samples one_class = make_problem(6, 3, 1, 5, 1);
  struct {
    const char* name;
    const sample_set& set;
    int k, limit;
    std::string expected;
  } cases[] = {
      // Every sample has one class and leaves in the first pass, which began
      // with everything active and acted on nothing: stop.
      {"one class", one_class.set, 1, 100000,
       "\noptimization finished, #iter = 1\nObjective value = 0.000000\nnSV = 0\n"},
      {"no pass allowed", three.set, 3, 0,
       "\noptimization finished, #iter = 0\nWarning: reaching max number of iterations\n"
       "Objective value = 0.000000\nnSV = 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    solve_result r = run(c.set, c.k, std::vector<double>(c.k, 1.0), 0.1, c.limit);
    EXPECT_EQ(r.output, c.expected);
    for (double v : r.w) EXPECT_EQ(v, 0.0);
    for (double a : r.alpha) EXPECT_EQ(a, 0.0);
  }
}

TEST(CrammerSinger, MarksPassesAndResetsAndWarnsAtThePassLimit) {
  owned_samples data = make_problem(40, 4, 4, 9, 1);
  const std::vector<double> costs(4, 1.0);
  // eps 0.01: the first pass acts with violations >= 1, so the run can only
  // stop after a pass with a violation below the starting tolerance 1.0 has
  // reset the shrinking, printing "*".
  solve_result r = run(data.set, 4, costs, 0.01);
  const std::string finished = "\noptimization finished, #iter = ";
  const std::size_t end = r.output.find(finished);
  ASSERT_NE(end, std::string::npos);
  const std::string marks = r.output.substr(0, end);
  const int passes = r.summary.iterations;
  EXPECT_EQ(r.output.substr(end, finished.size() + std::to_string(passes).size() + 1),
            finished + std::to_string(passes) + "\n");
  EXPECT_EQ(r.summary.reason, stop_reason::tolerance_met);
  EXPECT_LT(r.summary.optimality, r.summary.tolerance);
  EXPECT_EQ(marks.find_first_not_of(".*"), std::string::npos) << marks;
  EXPECT_EQ(std::count(marks.begin(), marks.end(), '.'), passes / 10) << marks;
  EXPECT_GE(std::count(marks.begin(), marks.end(), '*'), 1);
  EXPECT_EQ(r.output.find("Warning"), std::string::npos);

  solve_result cut = run(data.set, 4, costs, 1e-9, 3);
  EXPECT_EQ(cut.summary.iterations, 3);
  EXPECT_EQ(cut.summary.reason, stop_reason::iteration_limit);
  EXPECT_EQ(cut.output.rfind("\noptimization finished, #iter = 3\n"
                             "Warning: reaching max number of iterations\nObjective value = ",
                             0),
            0u)
      << cut.output;
  // w holds the last pass's weights, still consistent with the duals.
  const std::vector<double> rebuilt = weights_of(data.set, 4, cut.alpha);
  for (std::size_t j = 0; j < cut.w.size(); ++j) EXPECT_NEAR(cut.w[j], rebuilt[j], 1e-9);
}

TEST(CrammerSinger, FirstPassDrawsOncePerSample) {
  // A repeatable run depends on exactly `active` draws per pass; the first pass
  // has every sample active.
  owned_samples data = make_problem(13, 3, 3, 2);
  run(data.set, 3, {1, 1, 1}, 0.1, 1);
  const int after_solve = std::rand();
  std::srand(1);
  for (int i = 0; i < 13; ++i) std::rand();
  EXPECT_EQ(after_solve, std::rand());

  solve_result first = run(data.set, 3, {1, 1, 1}, 1e-3);
  solve_result second = run(data.set, 3, {1, 1, 1}, 1e-3);
  EXPECT_EQ(first.w, second.w);
  EXPECT_EQ(first.output, second.output);
}

TEST(CrammerSinger, EmptyRowKeepsZeroDualsAndLeavesTheOthersOptimal) {
  // An empty row has A_i = 0 and no sub-problem; it must be skipped, not divided by.
  owned_samples data = make_problem(20, 3, 3, 4, -1, {0, 7});
  ASSERT_EQ(data.set.rows[0][0].index, -1);
  const std::vector<double> costs = {1, 2, 3};
  solve_result r = run(data.set, 3, costs, 1e-7);
  for (int i : {0, 7})
    for (int m = 0; m < 3; ++m) EXPECT_EQ(r.alpha[i * 3 + m], 0.0) << i;
  // Each empty row costs C_y in the primal whatever w is, and its duals at 0
  // contribute nothing: the gap is exactly those costs.
  const double empty_costs = costs[data.set.labels[0]] + costs[data.set.labels[7]];
  expect_optimal(data.set, 3, costs, r, empty_costs + 1e-4);
  EXPECT_NEAR(primal_objective(data.set, 3, costs, r.w) + dual_objective(data.set, 3, r.alpha),
              empty_costs, 1e-4);
}

// A cost search restarts from the duals at the previous costs. With smaller
// costs the old own variables lie above their new bounds and must be brought
// back feasibly; either way the warm run must end at the optimum at the new
// costs, with the same objective as a cold run there.
TEST(CrammerSinger, WarmStartFromTheOptimumAtOtherCostsReachesTheOptimumAtTheNewCosts) {
  owned_samples data = make_problem(40, 3, 3, 21, 1);
  const double eps = 1e-6;
  struct {
    const char* name;
    std::vector<double> from, to;
  } cases[] = {
      {"larger costs", {0.5, 0.5, 0.5}, {2, 2, 2}},
      {"smaller costs put the start above its bounds", {4, 4, 4}, {0.3, 0.3, 0.3}},
      {"unequal changes", {1, 0.2, 3}, {0.5, 1, 1}},
      {"the same costs", {1, 1, 1}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const solve_result start = run(data.set, 3, c.from, eps);
    solve_result warm;
    warm.w.assign(start.w.size(), std::numeric_limits<double>::quiet_NaN());
    warm.alpha = start.alpha;
    {
      std::srand(1);
      crammer_singer_solver solver(&data.set, 3, c.to.data(), eps, 100000);
      captured_stream out;
      warm.summary = solver.optimize_from(warm.w.data(), warm.alpha.data());
      warm.output = out.finish();
    }
    const solve_result cold = run(data.set, 3, c.to, eps);
    expect_optimal(data.set, 3, c.to, warm, 1e-4);
    EXPECT_LE(largest_violation(data.set, 3, c.to, warm), 2 * eps);
    EXPECT_NEAR(dual_objective(data.set, 3, warm.alpha), dual_objective(data.set, 3, cold.alpha),
                1e-6);
    if (c.from == c.to) {  // already optimal: the warm run needs fewer passes
      EXPECT_LT(warm.summary.iterations, cold.summary.iterations);
    }
  }
}

}  // namespace

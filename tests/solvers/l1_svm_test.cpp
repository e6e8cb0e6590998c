// The L1-regularised squared-hinge solver against an independent solve of the
// same problem, and its own optimality conditions.
#include "solvers/l1_svm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/svmlight_reader.h"
#include "core/task_random.h"
#include "solvers/non_finite.h"
#include "support/sample_data.h"

namespace {

// The problem written out from the rows, apart from the solver's columns.
struct problem {
  const sample_set* set;
  double cp, cn;

  double cost(int i) const { return sample_cost(*set, i, cp, cn); }
  double sign(int i) const { return set->labels[i] > 0 ? 1 : -1; }
  int n() const { return set->feature_count; }

  double objective(const std::vector<double>& w) const {
    double value = 0;
    for (double x : w) value += std::fabs(x);
    for (int i = 0; i < set->count; ++i) {
      const double b = 1 - sign(i) * row_dot(*set, i, w.data());
      if (b > 0) value += cost(i) * b * b;
    }
    return value;
  }
  // dL/dw; the loss without the L1 term.
  std::vector<double> loss_gradient(const std::vector<double>& w) const {
    std::vector<double> g(n(), 0.0);
    for (int i = 0; i < set->count; ++i) {
      const double b = 1 - sign(i) * row_dot(*set, i, w.data());
      if (b <= 0) continue;
      for (const feature_entry* e = set->rows[i]; e->index != -1; ++e)
        g[e->index - 1] -= 2 * cost(i) * sign(i) * b * e->value;
    }
    return g;
  }
  // The KKT conditions' violation per feature: |g_j + sign(w_j)| where
  // w_j != 0, how far |g_j| exceeds 1 where w_j = 0.
  std::vector<double> violations(const std::vector<double>& w) const {
    const std::vector<double> g = loss_gradient(w);
    std::vector<double> v(n());
    for (int j = 0; j < n(); ++j)
      v[j] = w[j] > 0   ? std::fabs(g[j] + 1)
             : w[j] < 0 ? std::fabs(g[j] - 1)
                        : std::max(0.0, std::fabs(g[j]) - 1);
    return v;
  }
  double violation_sum(const std::vector<double>& w) const {
    double sum = 0;
    for (double v : violations(w)) sum += v;
    return sum;
  }
  double violation_max(const std::vector<double>& w) const {
    double largest = 0;
    for (double v : violations(w)) largest = std::max(largest, v);
    return largest;
  }
};

// The KKT conditions' worst violation at w with loss gradient g.
double worst_violation(const std::vector<double>& w, const std::vector<double>& g) {
  double worst = 0;
  for (std::size_t j = 0; j < w.size(); ++j)
    worst = std::max(worst, w[j] > 0   ? std::fabs(g[j] + 1)
                            : w[j] < 0 ? std::fabs(g[j] - 1)
                                       : std::max(0.0, std::fabs(g[j]) - 1));
  return worst;
}

// Newton's method on the support of w with its signs s held: minimise
// L(w) + s.w over w_S, a smooth piecewise-quadratic problem (dense Hessian
// 2 sum_{b_i > 0} C_i x_iS x_iS^T, solved by Gaussian elimination), with
// backtracking. Where the projected gradient has found the support and signs,
// this ends on the exact optimum in a few steps.
std::vector<double> polish_on_support(const problem& p, std::vector<double> w) {
  std::vector<int> support;
  for (int j = 0; j < p.n(); ++j)
    if (w[j] != 0) support.push_back(j);
  const std::size_t k = support.size();
  std::vector<double> sign(k);
  for (std::size_t a = 0; a < k; ++a) sign[a] = w[support[a]] > 0 ? 1 : -1;
  std::vector<int> position(p.n(), -1);
  for (std::size_t a = 0; a < k; ++a) position[support[a]] = static_cast<int>(a);
  auto smooth = [&](const std::vector<double>& x) {
    double value = p.objective(x);
    for (std::size_t a = 0; a < k; ++a) value += sign[a] * x[support[a]] - std::fabs(x[support[a]]);
    return value;
  };
  for (int step = 0; step < 50; ++step) {
    const std::vector<double> g = p.loss_gradient(w);
    std::vector<double> m(k * (k + 1), 0.0);  // [H | -grad] row by row
    double norm = 0;
    for (std::size_t a = 0; a < k; ++a) {
      m[a * (k + 1) + k] = -(g[support[a]] + sign[a]);
      norm = std::max(norm, std::fabs(m[a * (k + 1) + k]));
    }
    if (norm <= 1e-13) break;
    for (int i = 0; i < p.set->count; ++i) {
      if (1 - p.sign(i) * row_dot(*p.set, i, w.data()) <= 0) continue;
      std::vector<std::pair<int, double>> entries;
      for (const feature_entry* e = p.set->rows[i]; e->index != -1; ++e)
        if (position[e->index - 1] >= 0) entries.push_back({position[e->index - 1], e->value});
      for (const auto& [a, xa] : entries)
        for (const auto& [b, xb] : entries) m[a * (k + 1) + b] += 2 * p.cost(i) * xa * xb;
    }
    for (std::size_t a = 0; a < k; ++a) m[a * (k + 1) + a] += 1e-12;
    for (std::size_t c = 0; c < k; ++c) {  // elimination with partial pivoting
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < k; ++r)
        if (std::fabs(m[r * (k + 1) + c]) > std::fabs(m[pivot * (k + 1) + c])) pivot = r;
      for (std::size_t q = 0; q <= k; ++q) std::swap(m[c * (k + 1) + q], m[pivot * (k + 1) + q]);
      for (std::size_t r = c + 1; r < k; ++r) {
        const double factor = m[r * (k + 1) + c] / m[c * (k + 1) + c];
        for (std::size_t q = c; q <= k; ++q) m[r * (k + 1) + q] -= factor * m[c * (k + 1) + q];
      }
    }
    std::vector<double> d(k);
    for (std::size_t a = k; a-- > 0;) {
      double sum = m[a * (k + 1) + k];
      for (std::size_t q = a + 1; q < k; ++q) sum -= m[a * (k + 1) + q] * d[q];
      d[a] = sum / m[a * (k + 1) + a];
    }
    const double before = smooth(w);
    for (double lambda = 1; lambda > 1e-10; lambda /= 2) {
      std::vector<double> trial = w;
      for (std::size_t a = 0; a < k; ++a) trial[support[a]] += lambda * d[a];
      if (smooth(trial) <= before) {
        w = trial;
        break;
      }
    }
  }
  return w;
}

// The oracle: w = u - v with u, v >= 0, minimising sum(u + v) + L(u - v), a
// smooth problem over a box, by spectral projected gradient (Barzilai-Borwein
// steps, with the non-monotone backtracking of Grippo, Lampariello and Lucidi
// over the last 10 values). Every 200 steps Newton's method on the support
// found so far is tried; the first point whose KKT conditions hold to within
// tolerance, the certificate, is the oracle's answer.
std::vector<double> oracle(const problem& p, double tolerance) {
  const int n = p.n();
  std::vector<double> u(n, 0.0), v(n, 0.0), w(n, 0.0), u_new(n), v_new(n), w_new(n);
  std::vector<double> g = p.loss_gradient(w);
  std::vector<double> recent(10, p.objective(w));
  double step = 1;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    if (worst_violation(w, g) <= tolerance) return w;
    if (iteration % 200 == 199) {
      const std::vector<double> polished = polish_on_support(p, w);
      if (worst_violation(polished, p.loss_gradient(polished)) <= tolerance) return polished;
    }
    const double reference = *std::max_element(recent.begin(), recent.end());
    double f_new = 0;
    for (;;) {
      double decrease = 0;
      f_new = 0;
      for (int j = 0; j < n; ++j) {
        u_new[j] = std::max(0.0, u[j] - step * (1 + g[j]));
        v_new[j] = std::max(0.0, v[j] - step * (1 - g[j]));
        w_new[j] = u_new[j] - v_new[j];
        decrease += (1 + g[j]) * (u_new[j] - u[j]) + (1 - g[j]) * (v_new[j] - v[j]);
        // The split's objective sum(u + v) >= |w|_1: compare it, not F.
        f_new += u_new[j] + v_new[j] - std::fabs(w_new[j]);
      }
      f_new += p.objective(w_new);
      if (f_new <= reference + 1e-4 * decrease || step < 1e-20) break;
      step /= 2;
    }
    const std::vector<double> g_new = p.loss_gradient(w_new);
    double ss = 0, sy = 0;
    for (int j = 0; j < n; ++j) {
      const double su = u_new[j] - u[j], sv = v_new[j] - v[j];
      ss += su * su + sv * sv;
      sy += (su - sv) * (g_new[j] - g[j]);
    }
    step = sy > 0 ? std::min(std::max(ss / sy, 1e-12), 1e12) : 1;
    u.swap(u_new), v.swap(v_new), w.swap(w_new), g = g_new;
    recent[iteration % recent.size()] = f_new;
  }
  ADD_FAILURE() << "the oracle did not reach its certificate";
  return w;
}

// The first rows of data/names.svm, female (1) against male (2).
struct names_rows {
  svmlight_data data{};
  explicit names_rows(int rows, double bias) {
    const std::string here = __FILE__;
    const std::string path = here.substr(0, here.rfind('/')) + "/../../data/names.svm";
    std::string error;
    if (!read_svmlight_file(path.c_str(), bias, &data, &error)) throw std::runtime_error(error);
    data.samples.count = std::min(rows, data.samples.count);
    for (int i = 0; i < data.samples.count; ++i)
      data.samples.labels[i] = data.samples.labels[i] == 1 ? 1 : -1;
  }
  ~names_rows() { release_svmlight_data(&data); }
};

// A generated set with a bias column and unequal instance weights.
owned_samples weighted_with_bias(int l, int n, std::uint32_t seed) {
  const owned_samples plain = owned_samples::random(l, n, 6, seed);
  std::vector<std::vector<double>> dense;
  for (int i = 0; i < l; ++i) dense.push_back(dense_row(plain.set, i));
  owned_samples out = owned_samples::from_dense(dense, plain.labels, 1.0);
  for (int i = 0; i < l; ++i) out.weights.push_back(0.25 + (i % 7) * 0.5);
  out.weights[3] = 0;  // a sample the objective leaves out
  out.link();
  return out;
}

void append_text(void* context, text_channel, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

struct run {
  std::vector<double> w;
  solve_summary summary;
  std::string text;
};

// A solve from start (0 when empty) under task seed's draws, its text kept.
run solve(const problem& p, double eps, std::vector<double> start = {}, int seed = 0) {
  run result;
  result.w = start.empty() ? std::vector<double>(p.n(), 0.0) : start;
  task_random_source source(solve_context(), seed);
  solve_context context = source.context();
  context.sink = {append_text, &result.text};
  const column_view columns = make_column_view(*p.set);
  result.summary = solve_l1_svm(context, *p.set, columns, p.cp, p.cn, eps, result.w.data());
  return result;
}

int nonzeros(const std::vector<double>& w) {
  return static_cast<int>(std::count_if(w.begin(), w.end(), [](double x) { return x != 0; }));
}

TEST(L1Svm, ReachesTheIndependentOptimumAndItsOwnOptimalityConditions) {
  const names_rows names(300, -1);
  const owned_samples weighted = weighted_with_bias(200, 40, 7);
  owned_samples one_class = owned_samples::random(60, 12, 4, 11);
  std::fill(one_class.labels.begin(), one_class.labels.end(), 1);
  one_class.link();
  const struct {
    const char* name;
    problem p;
  } cases[] = {
      // The hardest row: correlated n-grams at a high cost (every draw's
      // order: the test below).
      {"names, 300 rows", {&names.data.samples, 4, 4}},
      {"names, unequal sides", {&names.data.samples, 0.5, 2}},
      {"weighted, bias", {&weighted.set, 1, 3}},
      {"one class", {&one_class.set, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const problem& p = c.p;
    const std::vector<double> best = oracle(p, 1e-9);
    const run r = solve(p, 1e-4);
    const double f_best = p.objective(best);
    EXPECT_LE(std::fabs(r.summary.objective - f_best), 1e-5 * f_best);
    EXPECT_NEAR(r.summary.objective, p.objective(r.w), 1e-12 * f_best);
    EXPECT_EQ(r.summary.reason, stop_reason::tolerance_met);
    EXPECT_LE(r.summary.optimality, r.summary.tolerance);
    EXPECT_EQ(r.summary.nonzero_weights, nonzeros(r.w));
    EXPECT_NE(r.summary.nonzero_weights, 0);
    // The tolerance is relative to the subgradient at 0; measured afresh at
    // the result it is met too (the pass's own measure is taken as the sweep
    // goes, so allow it a little).
    const double at_zero = p.violation_sum(std::vector<double>(p.n(), 0.0));
    EXPECT_NEAR(r.summary.tolerance, 0.25e-4 * at_zero, 1e-12 * at_zero);
    EXPECT_LE(p.violation_sum(r.w), 0.5e-4 * at_zero);
  }
}

// At -e 1e-4 the correlated names columns at a high cost are within 1e-5 of
// the optimum with room to spare under every order of the sweep, not only
// under one lucky draw (at a stop on eps itself 2 of these 12 missed).
TEST(L1Svm, MeetsTheGapWithMarginUnderEveryDraw) {
  const names_rows names(300, -1);
  const problem p{&names.data.samples, 4, 4};
  const double f_best = p.objective(oracle(p, 1e-9));
  for (int seed = 0; seed < 12; ++seed) {
    const run r = solve(p, 1e-4, {}, seed);
    EXPECT_LE(r.summary.objective - f_best, 2.5e-6 * f_best) << "draws of task " << seed;
  }
}

TEST(L1Svm, StaysAtZeroExactlyBelowTheSmallestCostAndLeavesItAbove) {
  const owned_samples data = weighted_with_bias(150, 30, 3);
  const column_view columns = make_column_view(data.set);
  const double c0 = l1_svm_smallest_cost(data.set, columns, 1, 2);
  // The same from the rows: 1 / max_j |dL/dw_j(0)| at unit cost.
  const std::vector<double> g0 =
      problem{&data.set, 1, 2}.loss_gradient(std::vector<double>(data.set.feature_count, 0.0));
  double largest = 0;
  for (double g : g0) largest = std::max(largest, std::fabs(g));
  ASSERT_GT(largest, 0);
  EXPECT_NEAR(c0, 1 / largest, 1e-12 / largest);
  std::vector<double> gradient(data.set.feature_count);
  l1_svm_loss_gradient_at_zero(data.set, columns, 1, 2, gradient.data());
  for (int j = 0; j < data.set.feature_count; ++j) EXPECT_NEAR(gradient[j], g0[j], 1e-12) << j;

  // Below C0 even a start far from 0 ends at exactly 0; just above, the
  // feature of the largest derivative leaves 0.
  const run below = solve({&data.set, 0.99 * c0, 1.98 * c0}, 0.01,
                          std::vector<double>(data.set.feature_count, 1.0));
  EXPECT_EQ(nonzeros(below.w), 0);
  EXPECT_EQ(below.summary.nonzero_weights, 0);
  EXPECT_EQ(below.summary.iterations, 0);
  const run above = solve({&data.set, 1.01 * c0, 2.02 * c0}, 0.01);
  EXPECT_GT(nonzeros(above.w), 0);
}

TEST(L1Svm, AWarmStartAtTheOptimumEndsAfterOnePass) {
  // From the oracle's optimum the first pass already meets the tolerance;
  // from the solver's own eps result it need not (its measure fluctuates
  // around eps from pass to pass).
  const names_rows names(300, 1);
  const problem p{&names.data.samples, 2, 2};
  const std::vector<double> best = oracle(p, 1e-9);
  const run warm = solve(p, 1e-4, best);
  EXPECT_EQ(warm.summary.iterations, 1);
  EXPECT_EQ(warm.summary.reason, stop_reason::tolerance_met);
  EXPECT_LE(warm.summary.objective, p.objective(best) * (1 + 1e-12));
  EXPECT_GT(solve(p, 1e-4).summary.iterations, 1);
}

TEST(L1Svm, ASeededRunRepeatsAndPrintsItsClosingLines) {
  const owned_samples data = owned_samples::random(300, 50, 8, 5);
  const problem p{&data.set, 1, 1};
  const run first = solve(p, 0.001, {}, 4);
  const run again = solve(p, 0.001, {}, 4);
  EXPECT_EQ(first.w, again.w);
  EXPECT_EQ(first.text, again.text);
  char closing[200];
  std::snprintf(closing, sizeof closing,
                "\noptimization finished, #iter = %d\nObjective value = %lf\n#nonzeros/#features "
                "= %d/50\n",
                first.summary.iterations, first.summary.objective, first.summary.nonzero_weights);
  ASSERT_GE(first.text.size(), std::string(closing).size());
  EXPECT_EQ(first.text.substr(first.text.size() - std::string(closing).size()), closing);
}

TEST(L1Svm, WarnsAtThePassLimit) {
  // A tolerance no pass can meet on a problem that keeps moving.
  const owned_samples data = owned_samples::random(40, 10, 5, 9);
  const run r = solve({&data.set, 50, 50}, 1e-300);
  ASSERT_EQ(r.summary.reason, stop_reason::iteration_limit);
  EXPECT_EQ(r.summary.iterations, l1_svm_pass_limit);
  EXPECT_NE(r.text.find("Warning: reaching max number of iterations\n"), std::string::npos);
}

TEST(L1Svm, NoSamplesGiveZeroWeightsAndNoCost) {
  owned_samples empty = owned_samples::from_dense({}, {});
  empty.set.feature_count = 5;
  const run r = solve({&empty.set, 1, 1}, 0.01, std::vector<double>(5, 2.0));
  EXPECT_EQ(r.w, std::vector<double>(5, 0.0));
  EXPECT_EQ(r.summary.iterations, 0);
  EXPECT_EQ(r.summary.objective, 0);
  const column_view columns = make_column_view(empty.set);
  EXPECT_EQ(l1_svm_smallest_cost(empty.set, columns, 1, 1),
            std::numeric_limits<double>::infinity());
}

TEST(L1Svm, AnOverflowedColumnIsRefusedBeforeThePasses) {
  // sum_i C_i x_ij^2 overflows: every step along that feature would be 0 or NaN.
  const owned_samples data = owned_samples::from_dense({{1e160, 1}, {1e160, -1}}, {1, -1});
  EXPECT_THROW(solve({&data.set, 1, 1}, 0.01), non_finite_error);
}

}  // namespace

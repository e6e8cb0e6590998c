// The four primal objectives against the loss formulas written here
// (f = 1/2 |w|^2 + sum_i C_i loss(y_i w.x_i) computed from dense rows), finite
// differences, closed forms of one-sample problems, and the normal equations
// of least squares; then minimised by the trust-region solver.
#include "solvers/primal_objectives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/non_finite.h"
#include "solvers/trust_region_newton.h"
#include "support/capture_output.h"
#include "support/sample_data.h"

namespace {

using vector = std::vector<double>;
using factory = std::unique_ptr<function> (*)(const sample_set*, double, double);

template <class objective>
std::unique_ptr<function> make(const sample_set* samples, double positive_cost,
                               double negative_cost) {
  return std::unique_ptr<function>(new objective(samples, positive_cost, negative_cost));
}

// Each loss and its derivative in the margin m.
struct loss_case {
  const char* name;
  factory create;
  double (*loss)(double m);
  double (*slope)(double m);
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const loss_case& c, std::ostream* out) { *out << c.name; }

const loss_case loss_cases[] = {
    {"logistic", make<l2_lr_fun>, [](double m) { return std::log1p(std::exp(-m)); },
     [](double m) { return -1 / (1 + std::exp(m)); }},
    {"squared_hinge", make<l2loss_svm_fun>,
     [](double m) { return m < 1 ? (1 - m) * (1 - m) : 0.0; },
     [](double m) { return m < 1 ? -2 * (1 - m) : 0.0; }},
    {"squared_error", make<l2_ls_fun>, [](double m) { return (1 - m) * (1 - m); },
     [](double m) { return -2 * (1 - m); }},
    {"exponential", make<l2_exp_fun>, [](double m) { return std::exp(-m); },
     [](double m) { return -std::exp(-m); }},
};

const double positive_cost = 1.5, negative_cost = 0.7;

// 14 samples over 5 sparse columns plus a bias column, labels of both signs.
owned_samples sparse_problem() {
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> value(-1, 1);
  std::vector<std::vector<double>> dense(14, vector(5, 0.0));
  std::vector<int> labels;
  for (auto& row : dense) {
    for (double& x : row)
      if (value(generator) > 0) x = value(generator);
    labels.push_back(value(generator) > 0 ? 1 : -1);
  }
  return owned_samples::from_dense(dense, labels, 1.0);
}

double cost_of(const sample_set& set, int i) {
  return set.labels[i] == 1 ? positive_cost : negative_cost;
}

double reference_value(const loss_case& c, const sample_set& set, const vector& w) {
  double f = 0;
  for (double wj : w) f += 0.5 * wj * wj;
  for (int i = 0; i < set.count; ++i)
    f += cost_of(set, i) * c.loss(set.labels[i] * row_dot(set, i, w.data()));
  return f;
}

vector reference_gradient(const loss_case& c, const sample_set& set, const vector& w) {
  vector g = w;
  for (int i = 0; i < set.count; ++i) {
    const double y = set.labels[i];
    const double coefficient = cost_of(set, i) * y * c.slope(y * row_dot(set, i, w.data()));
    const vector x = dense_row(set, i);
    for (std::size_t j = 0; j < g.size(); ++j) g[j] += coefficient * x[j];
  }
  return g;
}

double norm(const vector& v) {
  double sum = 0;
  for (double x : v) sum += x * x;
  return std::sqrt(sum);
}

vector gradient_at(function& f, const vector& w) {
  vector g(w.size());
  f.evaluate(w.data());
  f.gradient(w.data(), g.data());
  return g;
}

vector random_vector(int n, double scale, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> value(-scale, scale);
  vector v(n);
  for (double& x : v) x = value(generator);
  return v;
}

// Forwards to an objective and fails the run instead of letting it spin.
class evaluation_budget : public function {
 public:
  explicit evaluation_budget(function& inner) : inner(inner) {}
  double evaluate(const double* w) override {
    if (++evaluations > 10000) throw std::runtime_error("the run does not end");
    return inner.evaluate(w);
  }
  void gradient(const double* w, double* g) override { inner.gradient(w, g); }
  void hessian_times(const double* s, double* Hs) override { inner.hessian_times(s, Hs); }
  int dimension() override { return inner.dimension(); }
  function& inner;
  int evaluations = 0;
};

struct minimized {
  vector w;
  std::string output;
};

minimized minimize(function& objective, double eps) {
  evaluation_budget bounded(objective);
  minimized result{vector(objective.dimension()), ""};
  trust_region_newton solver(&bounded, eps, 1000);
  captured_stream captured;
  solver.minimize(result.w.data());
  result.output = captured.finish();
  return result;
}

class primal_objective : public ::testing::TestWithParam<loss_case> {
 protected:
  owned_samples data = sparse_problem();
  std::unique_ptr<function> objective = GetParam().create(&data.set, positive_cost, negative_cost);
  int n = data.set.feature_count;
};

TEST_P(primal_objective, ValueFollowsTheLossAndGradientItsDifferences) {
  EXPECT_EQ(objective->dimension(), 6);  // the bias column counts
  const double h = 1e-6;
  for (unsigned seed : {0u, 1u, 2u}) {
    const vector w = seed == 0 ? vector(n, 0.0) : random_vector(n, 0.8, seed);
    const double expected = reference_value(GetParam(), data.set, w);
    EXPECT_NEAR(objective->evaluate(w.data()), expected, 1e-13 * expected) << "seed " << seed;
    const vector g = gradient_at(*objective, w);
    for (int j = 0; j < n; ++j) {
      vector up = w, down = w;
      up[j] += h;
      down[j] -= h;
      const double difference =
          (objective->evaluate(up.data()) - objective->evaluate(down.data())) / (2 * h);
      EXPECT_NEAR(g[j], difference, 1e-7 * (1 + std::fabs(g[j]))) << "seed " << seed << " j " << j;
    }
  }
}

TEST_P(primal_objective, HessianProductIsTheDifferenceOfGradients) {
  const double h = 1e-6;
  for (unsigned seed : {1u, 2u, 3u}) {
    const vector w = random_vector(n, 0.8, seed);
    const vector s = random_vector(n, 1.0, seed + 10);
    vector up = w, down = w;
    for (int j = 0; j < n; ++j) {
      up[j] += h * s[j];
      down[j] -= h * s[j];
    }
    const vector g_up = gradient_at(*objective, up);
    const vector g_down = gradient_at(*objective, down);
    gradient_at(*objective, w);
    vector Hs(n);
    objective->hessian_times(s.data(), Hs.data());
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(Hs[j], (g_up[j] - g_down[j]) / (2 * h), 1e-6 * (1 + std::fabs(Hs[j])))
          << "seed " << seed << " j " << j;
  }
}

// The solver evaluates rejected trial points between a gradient and the
// Hessian products at that gradient's point.
TEST_P(primal_objective, HessianProductIgnoresEvaluationsInBetween) {
  const vector w = random_vector(n, 0.8, 5);
  const vector s = random_vector(n, 1.0, 6);
  gradient_at(*objective, w);
  vector before(n), after(n);
  objective->hessian_times(s.data(), before.data());
  vector elsewhere = w;
  for (double& x : elsewhere) x = -3 * x + 0.5;  // other margins, other active set
  objective->evaluate(elsewhere.data());
  objective->hessian_times(s.data(), after.data());
  EXPECT_EQ(before, after);
}

// Every Hessian is at least I, so f is 1-strongly convex and the distance to
// the minimiser is at most |grad f(w)|: a small reference gradient pins w.
// (With f near 10 the reductions fall under 1e-12 |f| once |g| is near 1e-6,
// which bounds how tight eps can be here.)
TEST_P(primal_objective, MinimizeMeetsTheRelativeGradientTolerance) {
  const double eps = 1e-5;
  const minimized result = minimize(*objective, eps);
  const double g0_norm = norm(reference_gradient(GetParam(), data.set, vector(n, 0.0)));
  EXPECT_LE(norm(reference_gradient(GetParam(), data.set, result.w)), 2 * eps * g0_norm);
  EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
}

// A cost search restarts from the optimum at the previous cost. The warm run
// must stop on the same rule as a cold one (|grad f| <= eps |grad f(0)| at the
// new cost), so both land within the tolerance of the one minimiser; started
// at that minimiser it must try no step at all and leave w as it is.
TEST_P(primal_objective, MinimizeFromTheOptimumAtAnotherCostMeetsTheToleranceAtTheNewCost) {
  const double eps = 1e-5;
  const double g0_norm = norm(reference_gradient(GetParam(), data.set, vector(n, 0.0)));
  const minimized cold = minimize(*objective, eps);
  for (double factor : {4.0, 0.25}) {
    SCOPED_TRACE("start from the optimum at costs x " + std::to_string(factor));
    std::unique_ptr<function> other =
        GetParam().create(&data.set, factor * positive_cost, factor * negative_cost);
    vector w = minimize(*other, 1e-8).w;
    evaluation_budget bounded(*objective);
    trust_region_newton solver(&bounded, eps, 1000);
    captured_stream captured;
    solver.minimize_from(w.data());
    const std::string output = captured.finish();
    EXPECT_LE(norm(reference_gradient(GetParam(), data.set, w)), 2 * eps * g0_norm) << output;
    EXPECT_EQ(output.find("warning"), std::string::npos) << output;
    // 1-strong convexity: each is within its gradient norm of the minimiser.
    for (int j = 0; j < n; ++j) EXPECT_NEAR(w[j], cold.w[j], 4 * eps * g0_norm) << j;
  }
  vector at_optimum = cold.w;
  trust_region_newton solver(objective.get(), eps, 1000);
  captured_stream captured;
  solver.minimize_from(at_optimum.data());
  EXPECT_EQ(captured.finish(), "");
  EXPECT_EQ(at_optimum, cold.w);
}

// Regression: NaN feature values make the value or the gradient NaN from the
// start, and the trials used to follow one another without end; later the run
// ended at w = 0 with a warning the progress text alone showed, a model that
// passed for trained. The run now ends with non_finite_error. (The squared
// hinge never counts a NaN margin as active, m < 1 being false, so there the
// sample simply drops out and the run is normal.)
TEST_P(primal_objective, NaNFeatureValuesEndTheRunWithAnError) {
  data.row_storage[3][0].value = std::numeric_limits<double>::quiet_NaN();
  vector zeros(n, 0.0), g(n);
  const double f0 = objective->evaluate(zeros.data());
  objective->gradient(zeros.data(), g.data());
  if (std::isfinite(f0) && std::isfinite(norm(g))) {
    const minimized result = minimize(*objective, 1e-3);  // throws if it spins
    for (double x : result.w) EXPECT_TRUE(std::isfinite(x)) << result.output;
    return;
  }
  try {
    minimize(*objective, 1e-3);
    ADD_FAILURE() << "the NaN values gave no error";
  } catch (const non_finite_error& failure) {
    EXPECT_STREQ(failure.what(), std::isfinite(f0)
                                     ? "the objective's gradient is not a finite number"
                                     : "the objective's value is not a finite number");
  }
}

// The cost rule of records.h: an integer weight k acts as k copies of its
// sample and a weight 0 as no sample, in the value, the gradient and the
// Hessian product; weights of 1 change no bit of them.
TEST_P(primal_objective, WeightsActAsCopiesOfTheirSamples) {
  const std::vector<int> copies = {2, 0, 1, 3, 1, 0, 4, 1, 1, 2, 0, 1, 5, 1};
  ASSERT_EQ(copies.size(), static_cast<std::size_t>(data.set.count));
  owned_samples copied = repeated(data.set, copies);
  owned_samples weighted = data, ones = data;
  weighted.weights.assign(copies.begin(), copies.end());
  weighted.link();
  ones.weights.assign(copies.size(), 1.0);
  ones.link();
  auto create = GetParam().create;
  const std::unique_ptr<function> by_weight = create(&weighted.set, positive_cost, negative_cost);
  const std::unique_ptr<function> by_copies = create(&copied.set, positive_cost, negative_cost);
  const std::unique_ptr<function> by_ones = create(&ones.set, positive_cost, negative_cost);
  for (unsigned seed : {1u, 2u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const vector w = random_vector(n, 0.8, seed);
    const vector s = random_vector(n, 1.0, seed + 10);
    const double f = by_weight->evaluate(w.data());
    EXPECT_NEAR(f, by_copies->evaluate(w.data()), 1e-13 * f);
    EXPECT_EQ(by_ones->evaluate(w.data()), objective->evaluate(w.data()));
    const vector g = gradient_at(*by_weight, w), g_copies = gradient_at(*by_copies, w);
    EXPECT_EQ(gradient_at(*by_ones, w), gradient_at(*objective, w));
    vector Hs(n), Hs_copies(n), Hs_ones(n), Hs_unweighted(n);
    by_weight->hessian_times(s.data(), Hs.data());
    by_copies->hessian_times(s.data(), Hs_copies.data());
    by_ones->hessian_times(s.data(), Hs_ones.data());
    objective->hessian_times(s.data(), Hs_unweighted.data());
    EXPECT_EQ(Hs_ones, Hs_unweighted);
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(g[j], g_copies[j], 1e-13 * (1 + std::fabs(g[j]))) << "j " << j;
      EXPECT_NEAR(Hs[j], Hs_copies[j], 1e-13 * (1 + std::fabs(Hs[j]))) << "j " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Losses, primal_objective, ::testing::ValuesIn(loss_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One feature, one sample, costs 1 (label +1) and 3 (label -1): value,
// gradient and Hessian in closed form.
TEST(PrimalObjectiveClosedForm, OneSample) {
  const double e07 = std::exp(-0.7);
  const struct {
    const char* name;
    factory create;
    double x;  // the sample's single value; 0 leaves only the terminator
    int label;
    double w, f, g, h;
  } cases[] = {
      {"exponential", make<l2_exp_fun>, 1, 1, 0.7, e07 + 0.245, 0.7 - e07, 1 + e07},
      {"squared error", make<l2_ls_fun>, 1, 1, 0.7, 0.09 + 0.245, 3 * 0.7 - 2, 3},
      {"squared error far away", make<l2_ls_fun>, 1, 1, -5, 36 + 12.5, -17, 3},
      // Margin -1000: the stable form gives about 1000 C, no overflow.
      {"logistic at margin -1000", make<l2_lr_fun>, 1000, 1, -1, 1000.5, -1001, 1},
      {"exponential at margin -1000", make<l2_exp_fun>, 1000, 1, -1,
       std::numeric_limits<double>::infinity(), 0, 0},
      {"squared hinge at margin exactly 1", make<l2loss_svm_fun>, 1, 1, 1, 0.5, 1, 1},
      // y = -1, C = 3, m = 0.5: f = 0.125 + 3 * 0.25, g = w + 2 C y (m - 1) x.
      {"squared hinge at margin 0.5", make<l2loss_svm_fun>, 1, -1, -0.5, 0.875, 2.5, 7},
      {"empty row, logistic", make<l2_lr_fun>, 0, -1, 0.4, 0.08 + 3 * std::log(2.0), 0.4, 1},
      {"empty row, squared hinge", make<l2loss_svm_fun>, 0, 1, 0.4, 0.08 + 1, 0.4, 1},
      {"empty row, squared error", make<l2_ls_fun>, 0, -1, 0.4, 0.08 + 3, 0.4, 1},
      {"empty row, exponential", make<l2_exp_fun>, 0, 1, 0.4, 0.08 + 1, 0.4, 1},
  };
  for (const auto& c : cases) {
    owned_samples data = owned_samples::from_dense({{c.x}}, {c.label});
    std::unique_ptr<function> objective = c.create(&data.set, 1.0, 3.0);
    const double w = c.w;
    const double f = objective->evaluate(&w);
    if (std::isinf(c.f)) {
      EXPECT_EQ(f, c.f) << c.name;
      continue;
    }
    EXPECT_NEAR(f, c.f, 1e-12 * std::fabs(c.f)) << c.name;
    double g = 0, Hs = 0;
    const double s = 1;
    objective->gradient(&w, &g);
    objective->hessian_times(&s, &Hs);
    EXPECT_NEAR(g, c.g, 1e-12 * std::fabs(c.g)) << c.name;
    EXPECT_NEAR(Hs, c.h, 1e-12 * c.h) << c.name;
  }
}

// Least squares has the closed-form minimiser (I + 2 X^T C X) w = 2 X^T C y,
// solved here by a dense Cholesky factorisation.
TEST(PrimalObjectiveClosedForm, LeastSquaresMatchesTheNormalEquations) {
  const owned_samples data = owned_samples::random(40, 8, 4, 3);
  const int n = data.set.feature_count;
  std::vector<vector> A(n, vector(n, 0.0));
  vector b(n, 0.0);
  for (int j = 0; j < n; ++j) A[j][j] = 1;
  for (int i = 0; i < data.set.count; ++i) {
    const vector x = dense_row(data.set, i);
    const double c2 = 2 * cost_of(data.set, i);
    for (int j = 0; j < n; ++j) {
      b[j] += c2 * data.set.labels[i] * x[j];
      for (int k = 0; k < n; ++k) A[j][k] += c2 * x[j] * x[k];
    }
  }
  for (int j = 0; j < n; ++j) {  // A = L L^T, L stored in the lower triangle
    for (int k = 0; k < j; ++k) A[j][j] -= A[j][k] * A[j][k];
    A[j][j] = std::sqrt(A[j][j]);
    for (int i = j + 1; i < n; ++i) {
      for (int k = 0; k < j; ++k) A[i][j] -= A[i][k] * A[j][k];
      A[i][j] /= A[j][j];
    }
  }
  vector exact = b;
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < j; ++k) exact[j] -= A[j][k] * exact[k];
    exact[j] /= A[j][j];
  }
  for (int j = n - 1; j >= 0; --j) {
    for (int k = j + 1; k < n; ++k) exact[j] -= A[k][j] * exact[k];
    exact[j] /= A[j][j];
  }

  l2_ls_fun objective(&data.set, positive_cost, negative_cost);
  const minimized result = minimize(objective, 1e-10);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(result.w[j], exact[j], 1e-8 * norm(exact)) << j;
}

// A strongly weighted positive sample on a small value pulls the first Newton
// step to w = 980, where the negative sample's margin -980 overflows e^-m:
// f_trial = +inf. The trial is rejected, the radius shrinks, and the run
// still reaches the minimiser.
TEST(PrimalObjectiveClosedForm, ExponentialOverflowIsARejectedTrialNotTheEnd) {
  const owned_samples data = owned_samples::from_dense({{1e-3}, {1}}, {1, -1});
  l2_exp_fun objective(&data.set, 1e8, 1);
  const minimized result = minimize(objective, 1e-8);
  EXPECT_EQ(result.output.rfind("iter  1 act  -inf ", 0), 0u) << result.output;
  EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
  // g(w) = w - 1e8 1e-3 e^(-1e-3 w) + e^w, and |g(0)| = 1e5 - 1.
  const double w = result.w[0];
  const double g = w - 1e8 * 1e-3 * std::exp(-1e-3 * w) + std::exp(w);
  EXPECT_LE(std::fabs(g), 1e-8 * (1e5 - 1)) << "w " << w;
}

}  // namespace

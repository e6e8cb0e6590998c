// The trust-region Newton solver on diagonal quadratics written here, whose
// minimiser, gradient and first trial are known in closed form. The fixture
// objective records every point it evaluates, can replace chosen values (an
// infinite or NaN trial), and throws past an evaluation budget so that a run
// that would never end fails instead of hanging.
#include "solvers/trust_region_newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/capture_output.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// f(w) = 1/2 sum_j a_j (w_j - b_j)^2 + offset, minimised at w = b.
class diagonal_quadratic : public function {
 public:
  diagonal_quadratic(std::vector<double> a, std::vector<double> b, double offset = 0)
      : a(std::move(a)), b(std::move(b)), offset(offset) {}

  double evaluate(const double* w) override {
    if (points.size() >= 100000) throw std::runtime_error("the run does not end");
    const int number = static_cast<int>(points.size());
    points.emplace_back(w, w + dimension());
    return replace(number, value(w));
  }
  void gradient(const double* w, double* g) override {
    for (int j = 0; j < dimension(); ++j) g[j] = a[j] * (w[j] - b[j]);
  }
  void hessian_times(const double* s, double* Hs) override {
    for (int j = 0; j < dimension(); ++j) Hs[j] = a[j] * s[j];
  }
  int dimension() override { return static_cast<int>(a.size()); }

  double value(const double* w) const {
    double sum = 0;
    for (int j = 0; j < static_cast<int>(a.size()); ++j)
      sum += a[j] * (w[j] - b[j]) * (w[j] - b[j]);
    return 0.5 * sum + offset;
  }
  double gradient_norm(const std::vector<double>& w) const {
    double sum = 0;
    for (std::size_t j = 0; j < a.size(); ++j) sum += std::pow(a[j] * (w[j] - b[j]), 2);
    return std::sqrt(sum);
  }

  std::vector<double> a, b;
  double offset;
  std::vector<std::vector<double>> points;  // evaluation 0 is the start w = 0
  // Value returned by evaluation `number` in place of the true one.
  std::function<double(int number, double value)> replace = [](int, double v) { return v; };
};

struct run_result {
  std::vector<double> w;
  std::string output;
  solve_summary summary;
};

run_result run(diagonal_quadratic& objective, double eps, int iteration_limit = 1000) {
  run_result result;
  result.w.assign(objective.dimension(), 7.0);  // minimize must ignore this
  trust_region_newton solver(&objective, eps, iteration_limit);
  captured_stream captured;
  result.summary = solver.minimize(result.w.data());
  result.output = captured.finish();
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double distance(const std::vector<double>& x, const std::vector<double>& y) {
  double sum = 0;
  for (std::size_t j = 0; j < x.size(); ++j) sum += (x[j] - y[j]) * (x[j] - y[j]);
  return std::sqrt(sum);
}

TEST(TrustRegionNewton, ConvergesToTheMinimiser) {
  const struct {
    const char* name;
    std::vector<double> a, b;
    double eps;
  } cases[] = {
      {"one variable", {2}, {-3}, 1e-12},
      {"two curvatures", {1, 4}, {3, 4}, 1e-12},
      {"ill conditioned", {1, 10, 100, 1e3, 1e4, 1e5}, {1, -2, 3, -4, 5, -6}, 1e-10},
      {"tiny start gradient", {1, 3, 9}, {1e-9, 2e-9, -1e-9}, 1e-10},
  };
  for (const auto& c : cases) {
    diagonal_quadratic objective(c.a, c.b);
    const run_result result = run(objective, c.eps);
    const double g0_norm = objective.gradient_norm(std::vector<double>(c.a.size(), 0.0));
    const double g_norm = objective.gradient_norm(result.w);
    EXPECT_LE(g_norm, c.eps * g0_norm) << c.name;
    // Every a_j >= 1: f is 1-strongly convex, so |w - b| <= |grad f(w)|.
    EXPECT_LE(distance(result.w, c.b), c.eps * g0_norm) << c.name;
    EXPECT_EQ(result.output.find("warning"), std::string::npos) << c.name << result.output;
    // The summary's numbers are those of the run's end (the norms summed
    // another way here).
    EXPECT_EQ(result.summary.reason, stop_reason::tolerance_met) << c.name;
    EXPECT_NEAR(result.summary.optimality, g_norm, 1e-12 * g_norm) << c.name;
    EXPECT_NEAR(result.summary.tolerance, c.eps * g0_norm, 1e-12 * c.eps * g0_norm) << c.name;
    EXPECT_EQ(result.summary.objective, objective.value(result.w.data())) << c.name;
    EXPECT_FALSE(result.summary.has_duality_gap) << c.name;
  }
}

// a = (1, 4), b = (3, 4): f(0) = 36.5, g(0) = (-3, -16), |g(0)| = sqrt(265) =
// 16.28. With two distinct curvatures CG ends on the minimiser after two
// iterations, so s = b, |s| = 5 and actred = prered = 36.5. The radius is first
// cut to |s| = 5; alpha = -0.5 gs / (f_trial - f - gs) = 36.5 / 36.5 = 1 and
// the last row of the update keeps max(5, min(5, 20)) = 5.
TEST(TrustRegionNewton, FirstProgressLineOfAKnownQuadratic) {
  diagonal_quadratic objective({1, 4}, {3, 4});
  const run_result result = run(objective, 1e-10);
  const std::vector<std::string> lines = lines_of(result.output);
  ASSERT_EQ(lines.size(), 1u) << result.output;
  EXPECT_EQ(lines[0],
            "iter  1 act 3.650e+01 pre 3.650e+01 delta 5.000e+00 f 3.650e+01 |g| 1.628e+01 CG   2");
}

// Same first trial, with its value replaced so that actred = rho * prered
// (prered = 36.5, gs = -73, |s| = 5 after the first cut). Then
// f_trial - f - gs = 36.5 (2 - rho) and alpha = max(0.25, 1 / (2 - rho)); each
// row of the radius update is reached by one rho:
//   rho < 1e-4:  min(max(alpha, 0.25) |s|, 0.5 delta)
//   rho < 0.25:  max(0.25 delta, min(alpha |s|, 0.5 delta))
//   rho < 0.75:  max(0.25 delta, min(alpha |s|, 4 delta))
//   otherwise:   max(delta, min(alpha |s|, 4 delta))
TEST(TrustRegionNewton, RadiusFollowsTheAgreementOfActualAndPredictedReduction) {
  const struct {
    double rho;
    const char* delta;
  } cases[] = {
      {-1.0, "1.667e+00"},  // alpha 1/3: min(5/3, 2.5)
      {0.1, "2.500e+00"},   // alpha 0.526: max(1.25, min(2.63, 2.5))
      {0.5, "3.333e+00"},   // alpha 2/3: max(1.25, min(3.33, 20))
      {1.0, "5.000e+00"},   // alpha 1: max(5, min(5, 20))
      {1.5, "1.000e+01"},   // alpha 2: max(5, min(10, 20))
  };
  for (const auto& c : cases) {
    diagonal_quadratic objective({1, 4}, {3, 4});
    const double rho = c.rho;
    objective.replace = [rho](int number, double v) { return number == 1 ? 36.5 - rho * 36.5 : v; };
    const std::vector<std::string> lines = lines_of(run(objective, 1e-10).output);
    ASSERT_FALSE(lines.empty()) << c.rho;
    EXPECT_NE(lines[0].find(std::string(" delta ") + c.delta + " f "), std::string::npos)
        << lines[0];
  }
}

// Same problem, but the first trial point is made +infinity. It is rejected:
// actred = -inf, alpha = sigma1 = 0.25, and the first row of the update gives
// min(0.25 * 5, 0.5 * 5) = 1.25. The retry keeps number 1; its CG leaves the
// sphere of radius 1.25 on the first iteration, prints the boundary message
// before the trial's line, and lands exactly on the sphere along d = -g(0):
// the model predicts 1.25 |g| - 1/2 1.25^2 (d.Hd)/(d.d)
// = 20.349 - 0.78125 * 1033 / 265 = 17.30, and the quadratic delivers it.
// Good agreement lets the radius grow: alpha = -gs / s.Hs = 20.349 / 6.091
// = 3.341 and the last row gives max(1.25, min(3.341 * 1.25, 4 * 1.25)) = 4.176.
TEST(TrustRegionNewton, InfiniteTrialIsRejectedAndRetriedUnderTheSameNumber) {
  diagonal_quadratic objective({1, 4}, {3, 4});
  objective.replace = [](int number, double v) { return number == 1 ? inf : v; };
  const run_result result = run(objective, 1e-10);
  const std::vector<std::string> lines = lines_of(result.output);
  ASSERT_GE(lines.size(), 3u) << result.output;
  EXPECT_EQ(lines[0],
            "iter  1 act  -inf pre 3.650e+01 delta 1.250e+00 f 3.650e+01 |g| 1.628e+01 CG   2");
  EXPECT_EQ(lines[1], "cg reaches trust region boundary");
  EXPECT_EQ(lines[2],
            "iter  1 act 1.730e+01 pre 1.730e+01 delta 4.176e+00 f 3.650e+01 |g| 1.628e+01 CG   1");
  ASSERT_GE(objective.points.size(), 3u);
  EXPECT_NEAR(distance(objective.points[2], {0, 0}), 1.25, 1e-14);
  EXPECT_LE(distance(result.w, objective.b), 1e-9);
}

TEST(TrustRegionNewton, NoStepIsTriedAndNothingPrinted) {
  const struct {
    const char* name;
    std::vector<double> b;
    double eps;
    int iteration_limit;
  } cases[] = {
      {"zero gradient at the start", {0, 0}, 1e-3, 1000},
      {"eps of one", {3, 4}, 1.0, 1000},
      {"eps above one", {3, 4}, 2.5, 1000},
      {"iteration limit zero", {3, 4}, 1e-3, 0},
  };
  for (const auto& c : cases) {
    diagonal_quadratic objective({1, 4}, c.b);
    const run_result result = run(objective, c.eps, c.iteration_limit);
    EXPECT_EQ(result.w, std::vector<double>(2, 0.0)) << c.name;
    EXPECT_EQ(result.output, "") << c.name;
    EXPECT_EQ(objective.points.size(), 1u) << c.name;
    EXPECT_EQ(result.summary.iterations, 0) << c.name;
    EXPECT_EQ(result.summary.reason,
              c.iteration_limit == 0 ? stop_reason::iteration_limit : stop_reason::tolerance_met)
        << c.name;
  }
}

TEST(TrustRegionNewton, IterationLimitCountsAcceptedStepsOnly) {
  diagonal_quadratic objective({1, 10, 100, 1e3, 1e4, 1e5}, {1, -2, 3, -4, 5, -6});
  // Reject the first two trials: three trials then share the number 1.
  objective.replace = [](int number, double v) { return number == 1 || number == 2 ? inf : v; };
  const run_result result = run(objective, 1e-12, 1);
  int progress_lines = 0;
  for (const std::string& line : lines_of(result.output)) {
    if (line.rfind("iter", 0) != 0) continue;
    ++progress_lines;
    EXPECT_EQ(line.substr(0, 8), "iter  1 ") << line;
  }
  EXPECT_EQ(progress_lines, 3);
  EXPECT_EQ(result.summary.iterations, 1);
  EXPECT_EQ(result.summary.reason, stop_reason::iteration_limit);
  // The run stops right after the one accepted step: w is the last trial point.
  EXPECT_EQ(result.w, objective.points.back());
  EXPECT_LT(objective.value(result.w.data()), objective.value(objective.points[0].data()));
}

TEST(TrustRegionNewton, RunEndsWithItsWarning) {
  const struct {
    const char* name;
    std::vector<double> b;
    double offset;
    const char* last_line;
    stop_reason reason;
  } cases[] = {
      // f(0) = -1e33 + 36.5 rounds to -1e33: the trial is rejected (actred = 0)
      // and the value is already below the floor.
      {"value below the floor", {3, 4}, -1e33, "warning: f < -1.0e+32", stop_reason::value_floor},
      // Reductions of about 4e-5 on a value of 1e12 are below 1e-12 |f|.
      {"negligible reductions",
       {3e-3, 4e-3},
       1e12,
       "warning: actred and prered too small",
       stop_reason::reduction_negligible},
  };
  for (const auto& c : cases) {
    diagonal_quadratic objective({1, 4}, c.b, c.offset);
    const run_result result = run(objective, 1e-12);
    const std::vector<std::string> lines = lines_of(result.output);
    ASSERT_EQ(lines.size(), 2u) << c.name << "\n" << result.output;
    EXPECT_EQ(lines[1], c.last_line) << c.name;
    EXPECT_EQ(result.summary.reason, c.reason) << c.name;
  }
}

// Regression: a NaN value makes actred NaN, which neither accepts, rejects
// into a smaller radius, nor meets any stopping test, so trials repeated
// forever. The run must end and keep the last accepted iterate.
TEST(TrustRegionNewton, NaNTrialEndsTheRunKeepingTheLastAcceptedIterate) {
  diagonal_quadratic objective({1, 10, 100}, {1, -2, 3});
  objective.replace = [](int number, double v) { return number >= 2 ? nan : v; };
  const run_result result = run(objective, 1e-14);
  ASSERT_EQ(objective.points.size(), 3u) << result.output;
  EXPECT_EQ(result.w, objective.points[1]);  // the first trial, accepted
  const std::vector<std::string> lines = lines_of(result.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "warning: actred or prered is NaN");
  EXPECT_EQ(result.summary.reason, stop_reason::reduction_nan);
  EXPECT_EQ(result.summary.iterations, 1);
}

// Regression: when every trial is +infinity the radius shrinks by four each
// time until it is zero; the boundary step is then 0 / 0 and the run went on
// with NaN steps. It must end, at w = 0.
TEST(TrustRegionNewton, TrialsThatAreAllInfiniteEndTheRunAtTheStart) {
  diagonal_quadratic objective({1, 4}, {3, 4});
  objective.replace = [](int number, double v) { return number >= 1 ? inf : v; };
  const run_result result = run(objective, 1e-6);
  EXPECT_EQ(result.w, std::vector<double>(2, 0.0));
  const std::vector<std::string> lines = lines_of(result.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("warning: ", 0), 0u) << lines.back();
}

// For a quadratic the model is exact: every trial's printed actual and
// predicted reductions agree to the printed digits.
TEST(TrustRegionNewton, QuadraticTrialsReduceAsPredicted) {
  diagonal_quadratic objective({1, 10, 100, 1e3, 1e4, 1e5}, {1, -2, 3, -4, 5, -6});
  const run_result result = run(objective, 1e-10);
  int trials = 0;
  for (const std::string& line : lines_of(result.output)) {
    double act = 0, pre = 0;
    if (std::sscanf(line.c_str(), "iter %*d act %lf pre %lf", &act, &pre) != 2) continue;
    ++trials;
    EXPECT_NEAR(act, pre, 1e-3 * std::fabs(pre)) << line;
  }
  EXPECT_GT(trials, 1);
}

}  // namespace

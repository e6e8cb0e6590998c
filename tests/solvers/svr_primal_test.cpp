// -s 9, L2-loss support-vector regression by trust-region Newton: its
// objective's value, gradient and Hessian products, its optimum against an
// independent quasi-Newton solve on real and on weighted data, and ridge
// regression (p = 0) against the normal equations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/owned.h"
#include "core/svmlight_reader.h"
#include "core/training.h"
#include "solvers/primal_objectives.h"
#include "solvers/progress.h"
#include "support/contexts.h"
#include "support/regression_data.h"

namespace {

double norm(const std::vector<double>& v) {
  double squares = 0;
  for (double x : v) squares += x * x;
  return std::sqrt(squares);
}

// The primal's gradient straight from its definition, over the sparse rows:
// w + sum_i 2 C_i (r_i - p sign r_i) x_i over |r_i| > p, r_i = w.x_i - y_i.
std::vector<double> svr_gradient(const sample_set& set, double C, double p,
                                 const std::vector<double>& w) {
  std::vector<double> g(w);
  for (int i = 0; i < set.count; ++i) {
    const double r = row_dot(set, i, w.data()) - set.targets[i];
    if (std::fabs(r) <= p) continue;
    const double u = 2 * weighted_cost(set, i, C) * (r > 0 ? r - p : r + p);
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) g[e->index - 1] += u * e->value;
  }
  return g;
}

// Solves A x = b by Gaussian elimination with partial pivoting (A dense, square).
std::vector<double> solve_dense(std::vector<std::vector<double>> A, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(A[i][k]) > std::fabs(A[pivot][k])) pivot = i;
    std::swap(A[k], A[pivot]);
    std::swap(b[k], b[pivot]);
    for (int i = k + 1; i < n; ++i) {
      const double factor = A[i][k] / A[k][k];
      for (int j = k; j < n; ++j) A[i][j] -= factor * A[k][j];
      b[i] -= factor * b[k];
    }
  }
  std::vector<double> x(n);
  for (int k = n - 1; k >= 0; --k) {
    double sum = b[k];
    for (int j = k + 1; j < n; ++j) sum -= A[k][j] * x[j];
    x[k] = sum / A[k][k];
  }
  return x;
}

// The generalised Hessian's product (I + 2 sum_{|r_i| > p} C_i x_i x_i^T) v at
// w (every sample at p = 0).
std::vector<double> hessian_product(const sample_set& set, double C, double p,
                                    const std::vector<double>& w, const std::vector<double>& v) {
  std::vector<double> Hv(v);
  for (int i = 0; i < set.count; ++i) {
    if (p > 0 && std::fabs(row_dot(set, i, w.data()) - set.targets[i]) <= p) continue;
    const double h = 2 * weighted_cost(set, i, C) * row_dot(set, i, v.data());
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
      Hv[e->index - 1] += h * e->value;
  }
  return Hv;
}

// An independent optimum of the once-differentiable primal: Newton's method
// with the generalised Hessian, each step conjugate gradients run to 1e-12 of
// the gradient (no trust region, no truncation), and a backtracking line
// search, until |grad| falls by 1e-13 or no step lowers f in double
// precision. Matrix-free, so a few thousand features are no burden.
std::vector<double> newton_optimum(const sample_set& set, double C, double p) {
  const int n = set.feature_count;
  std::vector<double> w(n, 0.0), g = svr_gradient(set, C, p, w);
  double f = svr_primal_value(set, C, p, w.data());
  const double goal = 1e-13 * norm(g);
  for (int iteration = 0; iteration < 100 && norm(g) > goal; ++iteration) {
    std::vector<double> d(n, 0.0), r(n), q(n);
    for (int j = 0; j < n; ++j) r[j] = -g[j];
    std::vector<double> direction(r);
    double rr = 0;
    for (double x : r) rr += x * x;
    for (int step = 0; step < 20 * n && std::sqrt(rr) > 1e-12 * norm(g); ++step) {
      q = hessian_product(set, C, p, w, direction);
      double curvature = 0;
      for (int j = 0; j < n; ++j) curvature += direction[j] * q[j];
      const double alpha = rr / curvature;
      double next = 0;
      for (int j = 0; j < n; ++j) {
        d[j] += alpha * direction[j];
        r[j] -= alpha * q[j];
        next += r[j] * r[j];
      }
      for (int j = 0; j < n; ++j) direction[j] = r[j] + next / rr * direction[j];
      rr = next;
    }
    double slope = 0;
    for (int j = 0; j < n; ++j) slope += g[j] * d[j];
    std::vector<double> trial(n);
    double step = 1, f_trial = f;
    for (int cut = 0; cut < 50; ++cut, step *= 0.5) {
      for (int j = 0; j < n; ++j) trial[j] = w[j] + step * d[j];
      f_trial = svr_primal_value(set, C, p, trial.data());
      if (f_trial <= f + 1e-4 * step * slope) break;
    }
    if (!(f_trial < f)) break;
    w = trial, f = f_trial, g = svr_gradient(set, C, p, w);
  }
  return w;
}

std::vector<double> train_quietly(const sample_set& set, double C, double p, double eps,
                                  int nr_thread = 0) {
  solver_params params{L2R_L2LOSS_SVR, eps, C, 0, nullptr, nullptr};
  params.p = p;
  const solve_context quiet = context_with_sink(quiet_sink());
  classifier_ptr model(train_classifier(
      {&set, &params, execution_of_threads(nr_thread), nullptr, 0, nullptr, &quiet}));
  return std::vector<double>(model->w, model->w + set.feature_count);
}

// A regression set made from the first rows of data/names.svm: the values of
// its 27 single-character features (of 4231; few enough for the dense
// reference) and a bias, the target the length of the name (the line's
// comment).
regression_samples names_lengths(int count) {
  svmlight_data data{};
  std::string error;
  std::vector<std::string> names;
  if (!read_svmlight_file(KELP_NAMES_DATA, -1, &data, &error, &names)) ADD_FAILURE() << error;
  const int characters = 27;
  std::vector<std::vector<double>> rows;
  std::vector<double> lengths;
  for (int i = 0; i < std::min(count, data.samples.count); ++i) {
    std::vector<double> row(characters, 0.0);
    for (const feature_entry* e = data.samples.rows[i]; e->index != -1; ++e)
      if (e->index <= characters) row[e->index - 1] = e->value;
    rows.push_back(row);
    lengths.push_back(static_cast<double>(names[i].size()));
  }
  release_svmlight_data(&data);
  return regression_samples(owned_samples::from_dense(rows, std::vector<int>(rows.size(), 1), 1.0),
                            lengths);
}

// data/sotu.svm, the shipped regression set, with a bias of 1.
struct sotu_samples {
  svmlight_data data{};
  sotu_samples() {
    std::string error;
    if (!read_svmlight_file(KELP_SOTU_DATA, 1, &data, &error, nullptr, 0, nullptr,
                            task_kind::regression))
      ADD_FAILURE() << error;
  }
  ~sotu_samples() { release_svmlight_data(&data); }
  sotu_samples(const sotu_samples&) = delete;
  sotu_samples& operator=(const sotu_samples&) = delete;
};

TEST(SvrObjective, ValueGradientAndHessianAreThoseOfThePrimal) {
  regression_samples data = random_regression(60, 6, 4, 11, 1.0);
  for (double& weight : data.data.weights = std::vector<double>(60, 1.0)) weight = 0.5;
  data.data.weights[7] = 0, data.data.weights[8] = 3;
  data.link();
  const sample_set& set = data.set;
  const int n = set.feature_count;
  for (double p : {0.0, 0.4}) {
    SCOPED_TRACE(p);
    l2r_l2_svr_fun f(&set, 2.0, 99.0, nullptr, p);  // the regression loss reads one cost only
    std::vector<double> w(n), g(n), s(n), Hs(n);
    for (int j = 0; j < n; ++j) w[j] = 0.3 * (j % 3) - 0.2, s[j] = 1.0 / (j + 1);
    EXPECT_NEAR(f.evaluate(w.data()), svr_primal_value(set, 2.0, p, w.data()), 1e-12);
    f.gradient(w.data(), g.data());
    const std::vector<double> expected = svr_gradient(set, 2.0, p, w);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(g[j], expected[j], 1e-12) << j;
    // Away from the zone's edges the loss is quadratic: H s is the change of
    // the gradient along s, exactly for a short step.
    f.hessian_times(s.data(), Hs.data());
    std::vector<double> moved(n);
    for (int j = 0; j < n; ++j) moved[j] = w[j] + 1e-6 * s[j];
    const std::vector<double> g_moved = svr_gradient(set, 2.0, p, moved);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(Hs[j], (g_moved[j] - expected[j]) / 1e-6, 1e-5) << j;
  }
}

// At -e 1e-4 the optimum within 1e-6 of an independent one: on the names
// rows with their lengths (mean 6, far from 0) and with the lengths less the
// mean length, on the State of the Union passages' years, in the zone and at
// p = 0, and on generated rows with a bias and unequal weights (one of them
// 0); serial and by row blocks. The raw lengths are the case the tolerance's
// centring is for: measured against |grad f(0)| alone, -e 1e-4 left gaps of
// 3e-6 to 1.5e-3 on them.
TEST(SvrOptimum, WithinOneInAMillionOfAnIndependentSolve) {
  const regression_samples lengths = names_lengths(2000);
  regression_samples centred = lengths;
  double mean = 0;
  for (double t : centred.targets) mean += t;
  mean /= centred.targets.size();
  for (double& t : centred.targets) t -= mean;
  centred.link();
  const sotu_samples sotu;
  regression_samples weighted = random_regression(400, 30, 8, 5, 1.0);
  weighted.data.weights.resize(400);
  for (int i = 0; i < 400; ++i)
    weighted.data.weights[i] = i == 9 ? 0.0 : 0.25 + (i * 37 % 11) / 4.0;
  weighted.link();
  struct {
    const char* name;
    const sample_set& set;
    double C, p, eps;
  } cases[] = {
      {"names, centred lengths, p = 0.5", centred.set, 1, 0.5, 1e-4},
      {"names, centred lengths, ridge", centred.set, 4, 0, 1e-4},
      {"names, lengths, p = 0.5", lengths.set, 1, 0.5, 1e-4},
      {"names, lengths, p = 0.1", lengths.set, 1, 0.1, 1e-4},
      {"names, lengths, ridge", lengths.set, 4, 0, 1e-4},
      {"sotu, p = 0.1", sotu.data.samples, 1, 0.1, 1e-4},
      {"sotu, ridge", sotu.data.samples, 1, 0, 1e-4},
      {"weighted with a bias", weighted.set, 2, 0.3, 1e-4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> best = newton_optimum(c.set, c.C, c.p);
    const double optimum = svr_primal_value(c.set, c.C, c.p, best.data());
    for (int nr_thread : {0, 3}) {
      SCOPED_TRACE(nr_thread);
      const std::vector<double> w = train_quietly(c.set, c.C, c.p, c.eps, nr_thread);
      const double value = svr_primal_value(c.set, c.C, c.p, w.data());
      EXPECT_GE(value, optimum * (1 - 1e-12));  // the reference is the optimum, not above it
      EXPECT_LE((value - optimum) / optimum, 1e-6) << value << " against " << optimum;
    }
  }
}

// -s 9 -p 0 is ridge regression: w solves (I + 2C X^T D X) w = 2C X^T D y,
// D the weights. With three unknowns conjugate gradients are exact and the
// solve meets the tolerance; with six it ends on "actred and prered too
// small" (reductions below 1e-12 |f|), which bounds the error of w by about
// the square root of that, 1e-7 relative here.
TEST(SvrRidge, ZoneZeroSolvesTheNormalEquations) {
  for (const auto& c : {std::pair<int, double>{2, 1e-9}, std::pair<int, double>{5, 1e-6}}) {
    SCOPED_TRACE(c.first);
    regression_samples data = random_regression(40, c.first, c.first, 21, 1.0, 0.5);
    data.data.weights.resize(40);
    for (int i = 0; i < 40; ++i) data.data.weights[i] = 0.5 + (i % 4);
    data.link();
    const sample_set& set = data.set;
    const int n = set.feature_count;
    const double C = 3;
    std::vector<std::vector<double>> A(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n, 0.0);
    for (int j = 0; j < n; ++j) A[j][j] = 1;
    for (int i = 0; i < set.count; ++i) {
      const std::vector<double> x = dense_row(set, i);
      const double d = 2 * C * set.weights[i];
      for (int j = 0; j < n; ++j) {
        b[j] += d * x[j] * set.targets[i];
        for (int k = 0; k < n; ++k) A[j][k] += d * x[j] * x[k];
      }
    }
    const std::vector<double> expected = solve_dense(A, b);
    const std::vector<double> w = train_quietly(set, C, 0, 1e-12);
    std::vector<double> difference(n);
    for (int j = 0; j < n; ++j) difference[j] = w[j] - expected[j];
    EXPECT_LE(norm(difference), c.second * norm(expected));
  }
}

}  // namespace

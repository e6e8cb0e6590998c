#include "solvers/svr_dual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "core/task_random.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "solvers/sparse_rows.h"
#include "support/sample_data.h"

namespace {

const solver_kind_info& l2_loss = *find_solver_kind(L2R_L2LOSS_SVR_DUAL);
const solver_kind_info& l1_loss = *find_solver_kind(L2R_L1LOSS_SVR_DUAL);

// A regression set: rows from owned_samples or a file, targets of the test's
// own making; labels nullptr, so a solver that read them would crash.
struct regression_set {
  owned_samples rows;
  std::vector<double> targets;
  sample_set set{};

  regression_set() = default;
  regression_set(const regression_set& other) : rows(other.rows), targets(other.targets) {
    link(rows.set);
    set.feature_count = other.set.feature_count;
  }
  regression_set& operator=(const regression_set&) = delete;

  void link(const sample_set& source) {
    set = source;
    set.labels = nullptr;
    set.targets = targets.data();
    set.task = task_kind::regression;
  }
};

// y = 3 x.v + noise for a fixed v, on a generated set; with weights in
// [0.3, 2.7] and a bias column when asked.
regression_set generated(int l, int n, unsigned seed, bool weighted_with_bias) {
  regression_set out;
  const owned_samples plain = owned_samples::random(l, n, 5, seed);
  std::vector<std::vector<double>> dense;
  for (int i = 0; i < l; ++i) dense.push_back(dense_row(plain.set, i));
  out.rows = owned_samples::from_dense(dense, plain.labels, weighted_with_bias ? 1.0 : -1);
  if (weighted_with_bias)
    for (int i = 0; i < l; ++i) out.rows.weights.push_back(0.3 + 0.24 * ((i * 7) % 11));
  out.rows.link();
  for (int i = 0; i < l; ++i) {
    double y = 0.5;
    for (int j = 0; j < n; ++j) y += 3 * dense[i][j] * std::sin(1.0 + j);
    out.targets.push_back(y + 0.3 * std::cos(7.0 * i));
  }
  out.link(out.rows.set);
  return out;
}

// The first rows of data/names.svm with a real target: a quarter of the
// row's n-gram count (which grows with the name's length), plus 0.5 for a
// female name, so that both the features and the noise matter.
struct names_regression {
  svmlight_data data{};
  std::vector<double> targets;
  sample_set set{};
  names_regression(int rows, double bias) {
    const std::string here = __FILE__;
    const std::string path = here.substr(0, here.rfind('/')) + "/../../data/names.svm";
    std::string error;
    if (!read_svmlight_file(path.c_str(), bias, &data, &error)) throw std::runtime_error(error);
    set = data.samples;
    set.count = std::min(rows, set.count);
    for (int i = 0; i < set.count; ++i) {
      int entries = 0;
      for (const feature_entry* e = set.rows[i]; e->index != -1; ++e) ++entries;
      targets.push_back(entries / 4.0 + (data.samples.labels[i] == 1 ? 0.5 : 0));
    }
    set.labels = nullptr;
    set.targets = targets.data();
    set.task = task_kind::regression;
  }
  ~names_regression() { release_svmlight_data(&data); }
  names_regression(const names_regression&) = delete;
  names_regression& operator=(const names_regression&) = delete;
};

void append_text(void* context, text_channel, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

struct svr_run {
  std::vector<double> w;
  solve_summary summary;
  std::string text;
};

// One solve through the family's entry, as the driver makes it, under a
// task generator's draws; from and into start when given.
svr_run solve(const solver_kind_info& kind, const sample_set& set, double C, double p, double eps,
              family_start* start = nullptr, const solve_context& parent = solve_context()) {
  svr_run run;
  run.w.assign(static_cast<std::size_t>(set.feature_count), std::nan(""));
  task_random_source source(parent, 0);
  solve_context context = source.context();
  context.sink = {append_text, &run.text};
  const double costs[] = {C, C};
  solve_problem problem{&set, 0, costs, C, eps, nullptr, &context};
  problem.p = p;
  run.summary = kind.solve(kind, problem, start, run.w.data());
  return run;
}

// P(w) from the definitions, independently of the solver.
double primal(const sample_set& set, const std::vector<double>& w, double C, double p, bool l1) {
  double value = 0;
  for (double v : w) value += v * v / 2;
  for (int i = 0; i < set.count; ++i) {
    const double r = std::max(0.0, std::fabs(set.targets[i] - row_dot(set, i, w.data())) - p);
    value += weighted_cost(set, i, C) * (l1 ? r : r * r);
  }
  return value;
}

// The optimum's value bracketed: lower <= min P <= upper.
struct bracket {
  double lower, upper;
};

// The smooth L2-loss primal by Newton's method with conjugate-gradient
// steps on its generalised Hessian I + 2 sum_{|e_i| > p} C_i x_i x_i^T
// (e_i = w.x_i - y_i) and a backtracking line search, to a gradient norm of
// 1e-12 of its value at 0. P is 1-strongly convex, so P(w) - |grad P(w)|^2 / 2
// bounds the optimum from below.
bracket newton_on_primal(const sample_set& set, double C, double p) {
  const int n = set.feature_count, l = set.count;
  std::vector<double> w(n, 0.0), g(n), d(n), r(n), z(n), hz(n);
  std::vector<double> slope(l);  // d loss_i / d(w.x_i) / 2 C_i, 0 inside the zone
  auto dot = [](const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
    return sum;
  };
  auto gradient = [&]() {
    g = w;
    for (int i = 0; i < l; ++i) {
      const double e = row_dot(set, i, w.data()) - set.targets[i];
      slope[i] = e > p ? e - p : e < -p ? e + p : 0;
      if (slope[i] != 0)
        add_scaled_row(set.rows[i], 2 * weighted_cost(set, i, C) * slope[i], g.data());
    }
    return std::sqrt(dot(g, g));
  };
  auto hessian_times = [&](const std::vector<double>& v, std::vector<double>& out) {
    out = v;
    for (int i = 0; i < l; ++i)
      if (slope[i] != 0)
        add_scaled_row(set.rows[i], 2 * weighted_cost(set, i, C) * row_dot(set.rows[i], v.data()),
                       out.data());
  };
  const double at_zero = gradient();
  double norm = at_zero;
  for (int step = 0; step < 200 && norm > 1e-12 * at_zero; ++step) {
    std::fill(d.begin(), d.end(), 0.0);
    for (int k = 0; k < n; ++k) r[k] = -g[k];
    z = r;
    double rr = dot(r, r);
    for (int cg = 0; cg < 10 * n && std::sqrt(rr) > 1e-3 * std::min(1.0, norm) * norm; ++cg) {
      hessian_times(z, hz);
      const double alpha = rr / dot(z, hz);
      for (int k = 0; k < n; ++k) d[k] += alpha * z[k], r[k] -= alpha * hz[k];
      const double rr_new = dot(r, r);
      for (int k = 0; k < n; ++k) z[k] = r[k] + rr_new / rr * z[k];
      rr = rr_new;
    }
    const double value = primal(set, w, C, p, false), descent = dot(g, d);
    std::vector<double> trial(n);
    for (double t = 1; t > 1e-10; t /= 2) {
      for (int k = 0; k < n; ++k) trial[k] = w[k] + t * d[k];
      if (primal(set, trial, C, p, false) <= value + 1e-4 * t * descent) break;
    }
    w = trial;
    norm = gradient();
  }
  const double upper = primal(set, w, C, p, false);
  return {upper - norm * norm / 2, upper};
}

// The L1-loss dual, min 1/2 b^T Q b - y^T b + p |b|_1 over |b_i| <= C_i, by
// accelerated proximal gradient (the prox of p|b_i| on [-C_i, C_i] is the
// soft threshold, clipped) with a restart whenever f rises, on the dense Q,
// until the duality gap is 1e-11 of P. Weak duality: -f(b) <= min P <= P(w(b)).
bracket proximal_gradient_on_dual(const sample_set& set, double C, double p) {
  const int l = set.count, n = set.feature_count;
  std::vector<std::vector<double>> q(l, std::vector<double>(l));
  std::vector<double> dense(n, 0.0);
  for (int i = 0; i < l; ++i) {
    add_scaled_row(set.rows[i], 1, dense.data());
    for (int j = 0; j < l; ++j) q[i][j] = row_dot(set.rows[j], dense.data());
    add_scaled_row(set.rows[i], -1, dense.data());
  }
  double lipschitz = 0;
  for (int i = 0; i < l; ++i) {
    double sum = 0;
    for (int j = 0; j < l; ++j) sum += std::fabs(q[i][j]);
    lipschitz = std::max(lipschitz, sum);
  }
  auto dual_value = [&](const std::vector<double>& b) {
    double f = 0;
    for (int i = 0; i < l; ++i) {
      double qb = 0;
      for (int j = 0; j < l; ++j) qb += q[i][j] * b[j];
      f += b[i] * qb / 2 - set.targets[i] * b[i] + p * std::fabs(b[i]);
    }
    return f;
  };
  auto weights_of = [&](const std::vector<double>& b) {
    std::vector<double> w(n, 0.0);
    for (int i = 0; i < l; ++i) add_scaled_row(set.rows[i], b[i], w.data());
    return w;
  };
  std::vector<double> b(l, 0.0), previous(l, 0.0), point(l, 0.0);
  double momentum = 1, f_old = 0;
  for (int step = 1; step <= 400000; ++step) {
    for (int i = 0; i < l; ++i) {
      double gradient = -set.targets[i];
      for (int j = 0; j < l; ++j) gradient += q[i][j] * point[j];
      const double z = point[i] - gradient / lipschitz;
      const double shrunk =
          z > 0 ? std::max(0.0, z - p / lipschitz) : std::min(0.0, z + p / lipschitz);
      const double bound = weighted_cost(set, i, C);
      previous[i] = b[i];
      b[i] = std::min(std::max(shrunk, -bound), bound);
    }
    const double f = dual_value(b);
    const double next_momentum = (1 + std::sqrt(1 + 4 * momentum * momentum)) / 2;
    if (f > f_old) {
      momentum = 1;  // restart: the momentum overshot
      point = b;
    } else {
      for (int i = 0; i < l; ++i)
        point[i] = b[i] + (momentum - 1) / next_momentum * (b[i] - previous[i]);
      momentum = next_momentum;
    }
    f_old = f;
    if (step % 100 == 0) {
      const double upper = primal(set, weights_of(b), C, p, true);
      if (upper + f <= 1e-11 * std::fabs(upper)) return {-f, upper};
    }
  }
  ADD_FAILURE() << "the dual oracle did not reach its certificate";
  return {-f_old, primal(set, weights_of(b), C, p, true)};
}

TEST(SvrDual, ReachesTheIndependentOptimumOnRealAndWeightedData) {
  const names_regression names(300, -1);
  const names_regression names_with_bias(200, 1);
  const regression_set weighted = generated(120, 150, 3, true);
  const struct {
    const char* name;
    const sample_set& set;
    const solver_kind_info& kind;
    double C, p;
  } cases[] = {
      {"names, L2 loss", names.set, l2_loss, 1, 0.1},
      {"names, L2 loss, p = 0", names.set, l2_loss, 4, 0},
      {"names with a bias, L2 loss, large C", names_with_bias.set, l2_loss, 64, 0.3},
      {"weighted with a bias, L2 loss", weighted.set, l2_loss, 2, 0.2},
      {"names, L1 loss", names.set, l1_loss, 1, 0.1},
      {"names, L1 loss, p = 0", names.set, l1_loss, 4, 0},
      {"names with a bias, L1 loss, large C", names_with_bias.set, l1_loss, 64, 0.3},
      {"weighted with a bias, L1 loss", weighted.set, l1_loss, 2, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool l1 = &c.kind == &l1_loss;
    const bracket optimum =
        l1 ? proximal_gradient_on_dual(c.set, c.C, c.p) : newton_on_primal(c.set, c.C, c.p);
    ASSERT_LE(optimum.upper - optimum.lower, 1e-9 * optimum.upper) << "the oracle's certificate";

    svr_dual_start start;
    const svr_run run = solve(c.kind, c.set, c.C, c.p, 1e-4, &start);
    EXPECT_EQ(run.summary.reason, stop_reason::tolerance_met);
    EXPECT_LE(run.summary.optimality, run.summary.tolerance);
    // The objective each type minimises: the smooth primal for the L2 loss,
    // the dual for the L1 loss (whose primal at w(beta) converges only as
    // fast as the non-smooth loss lets it).
    const double value = primal(c.set, run.w, c.C, c.p, l1);
    const double reached = l1 ? -run.summary.objective : value;
    EXPECT_NEAR(reached, optimum.lower, 1e-6 * optimum.lower);

    // Its own certificate: w is the image of beta, beta in its box, and the
    // gap P(w) + f(beta) it reports is that of the definitions.
    std::vector<double> image(run.w.size(), 0.0);
    int nonzero = 0;
    for (int i = 0; i < c.set.count; ++i) {
      const double beta = start.beta[i];
      if (l1) {
        ASSERT_LE(std::fabs(beta), weighted_cost(c.set, i, c.C));
      }
      add_scaled_row(c.set.rows[i], beta, image.data());
      nonzero += beta != 0;
    }
    for (std::size_t k = 0; k < image.size(); ++k)
      ASSERT_NEAR(run.w[k], image[k], 1e-9 * (1 + std::fabs(image[k])));
    EXPECT_EQ(run.summary.nonzero_duals, nonzero);
    EXPECT_NEAR(run.summary.duality_gap, value + run.summary.objective, 1e-9 * value);
    EXPECT_GE(run.summary.duality_gap, -1e-9 * value);
    if (!l1) {
      EXPECT_LE(run.summary.duality_gap, 1e-5 * value);
    }
  }
}

// Along a grid of costs the warm start begins near each optimum: fewer
// passes in all, each solve still meeting the same tolerance.
TEST(SvrDual, WarmStartAlongACostGridTakesFewerPasses) {
  const names_regression names(800, 1);
  for (const solver_kind_info* kind : {&l2_loss, &l1_loss}) {
    SCOPED_TRACE(kind->name);
    svr_dual_start series;
    int cold_passes = 0, warm_passes = 0;
    for (double C = 1.0 / 16; C <= 16; C *= 2) {
      SCOPED_TRACE(C);
      const svr_run cold = solve(*kind, names.set, C, 0.1, 1e-3);
      const svr_run warm = solve(*kind, names.set, C, 0.1, 1e-3, &series);
      EXPECT_EQ(warm.summary.reason, stop_reason::tolerance_met);
      EXPECT_LE(warm.summary.optimality, warm.summary.tolerance);
      EXPECT_EQ(warm.summary.tolerance, cold.summary.tolerance);
      EXPECT_NEAR(warm.summary.objective, cold.summary.objective,
                  1e-4 * std::fabs(cold.summary.objective));
      cold_passes += cold.summary.iterations;
      warm_passes += warm.summary.iterations;
    }
    EXPECT_LT(warm_passes, 0.8 * cold_passes) << warm_passes << " against " << cold_passes;
  }
}

// One sample with row x, target y: the optimum in closed form,
//   L1 loss: beta = clip((y - p) / |x|^2, -C, C) for y > p, w = beta x;
//   L2 loss: beta = (y - p) / (|x|^2 + 1 / (2C)).
// An empty row has |x|^2 = 0: under the L1 loss beta goes straight to its
// bound (its step is infinite), under the L2 loss the diagonal keeps it finite.
TEST(SvrDual, OneSampleMeetsItsClosedForm) {
  const struct {
    const char* name;
    std::vector<double> row;
    double y, C, p;
  } cases[] = {
      {"inside the box", {0.6, 0.8}, 0.5, 10, 0.1},
      {"at the upper bound", {0.6, 0.8}, 5, 1, 0.1},
      {"a negative target at the lower bound", {0.6, 0.8}, -5, 1, 0.1},
      {"an empty row", {0, 0}, 2, 3, 0.1},
      {"zero p", {2, 0}, -1, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    regression_set one;
    one.rows = owned_samples::from_dense({c.row}, {0});
    one.targets = {c.y};
    one.link(one.rows.set);
    const double squared = c.row[0] * c.row[0] + c.row[1] * c.row[1];
    const double excess = c.y > c.p ? c.y - c.p : c.y + c.p;
    const double l1_beta =
        squared == 0 ? (excess > 0 ? c.C : -c.C) : std::min(std::max(excess / squared, -c.C), c.C);
    const double l2_beta = excess / (squared + 0.5 / c.C);
    for (const solver_kind_info* kind : {&l1_loss, &l2_loss}) {
      SCOPED_TRACE(kind->name);
      svr_dual_start start;
      const svr_run run = solve(*kind, one.set, c.C, c.p, 1e-6, &start);
      const double beta = kind == &l1_loss ? l1_beta : l2_beta;
      ASSERT_EQ(start.beta.size(), 1u);
      EXPECT_NEAR(start.beta[0], beta, 1e-9 * std::fabs(beta));
      for (int k = 0; k < 2; ++k) EXPECT_NEAR(run.w[k], beta * c.row[k], 1e-9);
      EXPECT_EQ(run.summary.nonzero_duals, 1);
    }
  }
}

// No samples, or every target within p of 0: beta = 0 is the optimum, and
// it is returned exactly after no pass (a warm start discarded), with the
// closing lines of the classification duals.
TEST(SvrDual, ZeroIsReturnedAtOnceWhenItIsTheOptimum) {
  regression_set empty;
  empty.rows = owned_samples::from_dense({}, {});
  empty.link(empty.rows.set);
  empty.set.feature_count = 3;
  regression_set within = generated(40, 5, 8, false);
  for (double& y : within.targets) y = 0.05 * std::sin(y);
  for (const regression_set* data : {&empty, &within}) {
    for (const solver_kind_info* kind : {&l1_loss, &l2_loss}) {
      SCOPED_TRACE(std::string(kind->name) + (data == &empty ? " empty" : " within p"));
      svr_dual_start start;
      start.beta.assign(static_cast<std::size_t>(data->set.count), 0.7);
      start.C = 1;
      const svr_run run = solve(*kind, data->set, 1, 0.1, 0.01, &start);
      EXPECT_EQ(run.w, std::vector<double>(static_cast<std::size_t>(data->set.feature_count), 0.0));
      EXPECT_EQ(run.summary.iterations, 0);
      EXPECT_EQ(run.summary.reason, stop_reason::tolerance_met);
      EXPECT_EQ(run.text,
                "\noptimization finished, #iter = 0\nObjective value = 0.000000\nnSV = 0\n");
    }
  }
}

bool always() { return true; }

// The failures a solve ends on instead of returning a model: an interrupt
// before the first pass, and a row whose |x|^2 overflows (its step would be 0
// and it would never move).
TEST(SvrDual, EndsOnAnInterruptAndOnAnOverflowedRow) {
  const regression_set data = generated(30, 4, 9, false);
  solve_context interrupted;
  interrupted.poll = plain_interrupt_poll<always>();
  regression_set huge = generated(30, 4, 9, false);
  huge.rows.row_storage[5][0].value = 1e200;
  for (const solver_kind_info* kind : {&l1_loss, &l2_loss}) {
    EXPECT_THROW(solve(*kind, data.set, 1, 0.1, 0.01, nullptr, interrupted), interrupted_error);
    EXPECT_THROW(solve(*kind, huge.set, 1, 0.1, 0.01), non_finite_error);
  }
}

}  // namespace

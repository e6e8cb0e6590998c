// L1-regularised logistic regression against an independent optimum: the
// split w = u - v, u, v >= 0, solved by spectral projected gradient and
// certified by its own optimality conditions.
#include "solvers/l1_logistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/svmlight_reader.h"
#include "core/task_random.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "support/contexts.h"
#include "support/sample_data.h"

namespace {

// Everything below is computed from the rows, never from the column view.
struct costs {
  double positive, negative;
};

// A row's cost also takes in its instance weight where the set has weights, so the sums below must
// go through here rather than use the class costs directly.
double cost_of(const sample_set& set, int i, costs c) {
  return sample_cost(set, i, c.positive, c.negative);
}

// F(w) = |w|_1 + sum_i C_i log(1 + exp(-y_i w.x_i)).
double objective(const sample_set& set, costs c, const std::vector<double>& w) {
  double f = 0;
  for (double value : w) f += std::fabs(value);
  for (int i = 0; i < set.count; ++i) {
    const double m = (set.labels[i] > 0 ? 1 : -1) * row_dot(set, i, w.data());
    // Both branches equal log(1 + exp(-m)), but each keeps the exponent at or below 0. At m =
    // -1000 the plain form would overflow in exp(1000), while the second branch gives 1000 +
    // log1p(0) = 1000.
    f += cost_of(set, i, c) * (m > 0 ? std::log1p(std::exp(-m)) : -m + std::log1p(std::exp(m)));
  }
  return f;
}

// Gradient of the loss alone; callers add the L1 term themselves, since its derivative depends on
// the sign of each weight. At w = 0 a row's factor is -y C_i / 2.
std::vector<double> loss_gradient(const sample_set& set, costs c, const std::vector<double>& w) {
  std::vector<double> g(w.size(), 0.0);
  for (int i = 0; i < set.count; ++i) {
    const double y = set.labels[i] > 0 ? 1 : -1;
    const double factor = -y * cost_of(set, i, c) / (1 + std::exp(y * row_dot(set, i, w.data())));
    // A row ends at the entry with index -1, and indices count from 1 while g counts from 0.
    for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
      g[e->index - 1] += factor * e->value;
  }
  return g;
}

// |v|_1 and max |v_j| of the minimum-norm subgradient of F at w.
struct violations {
  double sum = 0, largest = 0;
};

violations subgradient(const sample_set& set, costs c, const std::vector<double>& w) {
  const std::vector<double> g = loss_gradient(set, c, w);
  violations v;
  for (std::size_t j = 0; j < w.size(); ++j) {
    // Away from 0 the L1 term adds exactly the sign of w_j. At 0 it can supply anything in [-1,
    // 1], so only the excess of |g_j| over 1 counts: g_j = 1.3 gives 0.3, g_j = -0.8 gives 0.
    const double vj = w[j] > 0   ? std::fabs(g[j] + 1)
                      : w[j] < 0 ? std::fabs(g[j] - 1)
                                 : std::max(std::fabs(g[j]) - 1, 0.0);
    v.sum += vj;
    v.largest = std::max(v.largest, vj);
  }
  return v;
}

// Spectral projected gradient (Birgin, Martinez and Raydan) on z = (u, v) >= 0
// for sum(u + v) + L(u - v), with a non-monotone Armijo search over the last
// ten values, run until the projected gradient of the split problem is below
// 1e-10 in every entry: the KKT certificate of the oracle's answer.
std::vector<double> oracle_minimum(const sample_set& set, costs c) {
  const std::size_t n = static_cast<std::size_t>(set.feature_count);
  std::vector<double> z(2 * n, 0.0), grad(2 * n), z_new(2 * n), grad_new(2 * n), w(n);
  // Each call overwrites the shared buffer w and returns a copy of it, so a result stays valid
  // after the next call.
  auto weights_of = [&](const std::vector<double>& point) {
    for (std::size_t j = 0; j < n; ++j) w[j] = point[j] - point[n + j];
    return w;
  };
  auto split_gradient = [&](const std::vector<double>& point, std::vector<double>& out) {
    const std::vector<double> g = loss_gradient(set, c, weights_of(point));
    for (std::size_t j = 0; j < n; ++j) {
      // With w = u - v, the loss derivative enters with a plus sign for u_j and a minus sign for
      // v_j; the 1 comes from sum(u + v).
      out[j] = 1 + g[j];
      out[n + j] = 1 - g[j];
    }
  };
  // An entry at the bound 0 may not decrease, so a positive gradient there is no violation. At
  // point 0 a gradient of 0.4 counts as 0 and one of -0.4 counts as 0.4.
  auto projected_norm = [&](const std::vector<double>& point, const std::vector<double>& gr) {
    double largest = 0;
    for (std::size_t k = 0; k < 2 * n; ++k)
      largest = std::max(largest, std::fabs(point[k] > 0 ? gr[k] : std::min(gr[k], 0.0)));
    return largest;
  };
  double f = objective(set, c, weights_of(z));
  split_gradient(z, grad);
  // Filling all ten slots with the first value gives the maximum below a meaning from the first
  // iteration; later values replace the slots in turn.
  std::vector<double> history(10, f);
  double alpha = 1;
  for (int iteration = 0; iteration < 200000 && projected_norm(z, grad) > 1e-10; ++iteration) {
    const double reference = *std::max_element(history.begin(), history.end());
    double step = 1, f_new = 0, slope = 0;
    std::vector<double> direction(2 * n);
    for (std::size_t k = 0; k < 2 * n; ++k) {
      // The projection comes before the line search, so z + step * direction stays nonnegative for
      // every step in [0, 1]. With z = 0.2 and alpha * grad = 0.5 the direction is -0.2, which
      // ends exactly at the bound.
      direction[k] = std::max(z[k] - alpha * grad[k], 0.0) - z[k];
      slope += grad[k] * direction[k];
    }
    for (int trial = 0; trial < 60; ++trial, step /= 2) {
      for (std::size_t k = 0; k < 2 * n; ++k) z_new[k] = z[k] + step * direction[k];
      f_new = objective(set, c, weights_of(z_new));
      // Accepts a point that is below the largest recent value by 1e-4 of the predicted change;
      // slope is not positive, as the direction comes from a projected gradient step. If no trial
      // passes, the last and shortest one is kept.
      if (f_new <= reference + 1e-4 * step * slope) break;
    }
    split_gradient(z_new, grad_new);
    double ss = 0, sy = 0;
    for (std::size_t k = 0; k < 2 * n; ++k) {
      const double s = z_new[k] - z[k], y = grad_new[k] - grad[k];
      ss += s * s;
      sy += s * y;
    }
    // The next step length is the inverse curvature along the last move: ss = 4 and sy = 2 give 2.
    // The clamp keeps it finite and positive, and a move without positive curvature takes the
    // longest length.
    alpha = sy > 0 ? std::min(std::max(ss / sy, 1e-10), 1e10) : 1e10;
    z.swap(z_new);
    grad.swap(grad_new);
    f = f_new;
    history[static_cast<std::size_t>(iteration) % history.size()] = f;
  }
  // The loop can also end at its iteration cap, so the certificate is checked here. The
  // expectation is not fatal: the weights are returned even when it fails.
  EXPECT_LE(projected_norm(z, grad), 1e-10) << "the oracle did not converge";
  return weights_of(z);
}

// The first rows of data/names.svm, labels 1 -> +1 (female), 2 -> -1.
struct names_rows {
  svmlight_data data{};
  explicit names_rows(int count, double bias = -1) {
    std::string error;
    if (!read_svmlight_file(KELP_NAMES_DATA, bias, &data, &error)) ADD_FAILURE() << error;
    full_count = data.samples.count;
    // Only the count is cut; the rows beyond it stay in memory. Taking the minimum keeps a request
    // for more rows than the file has within the data.
    data.samples.count = std::min(count, full_count);
    for (int i = 0; i < full_count; ++i)
      data.samples.labels[i] = data.samples.labels[i] == 1 ? 1 : -1;
  }
  ~names_rows() {
    // The count as read is put back first, so the release gets the data as the reader filled it
    // in.
    data.samples.count = full_count;
    release_svmlight_data(&data);
  }
  // A copy would hold the same data, and both destructors would release it.
  names_rows(const names_rows&) = delete;
  names_rows& operator=(const names_rows&) = delete;
  int full_count = 0;
};

// Generated rows with a bias column and unequal weights, one of them 0.
owned_samples weighted_set(int l, int n, std::uint32_t seed) {
  owned_samples data = owned_samples::random(l, n, 6, seed);
  std::vector<std::vector<double>> dense;
  for (int i = 0; i < l; ++i) dense.push_back(dense_row(data.set, i));
  owned_samples biased = owned_samples::from_dense(dense, data.labels, 1.0);
  // Apart from the zero for row 3, the weights run from 0.25 to 2.75 in steps of 0.25: row 1 has
  // 37 % 11 = 4 and so 1.25.
  for (int i = 0; i < l; ++i) biased.weights.push_back(i == 3 ? 0.0 : 0.25 + (i * 37 % 11) / 4.0);
  biased.link();
  return biased;
}

// With a single class no row pulls the margins the other way, a case where the solver must not
// rely on having both labels.
owned_samples one_class_set() {
  owned_samples data = owned_samples::random(80, 12, 5, 7);
  for (int& label : data.labels) label = 1;
  data.link();
  return data;
}

struct run {
  std::vector<double> w;
  solve_summary summary;
  std::string text;
};

void append(void* context, text_channel, const char* text, std::size_t length) {
  static_cast<std::string*>(context)->append(text, length);
}

// An empty start means all zeros; otherwise it needs one weight per feature, because the solver
// works on it in place.
run solve(const sample_set& set, costs c, double eps, std::vector<double> start = {},
          int iteration_limit = l1_logistic_iteration_limit) {
  run result;
  result.w = start.empty() ? std::vector<double>(set.feature_count, 0.0) : start;
  // The sink keeps the address of result.text, so this context must not be used after the function
  // returns.
  const solve_context context = context_with_sink({append, &result.text});
  const column_view view = make_column_view(set);
  result.summary = solve_l1_logistic(context, set, view, c.positive, c.negative, eps,
                                     result.w.data(), nullptr, iteration_limit);
  return result;
}

// Compares with exactly 0, without a tolerance: a weight that is merely tiny counts as nonzero, as
// the sparsity checks need.
int nonzeros(const std::vector<double>& w) {
  return static_cast<int>(std::count_if(w.begin(), w.end(), [](double x) { return x != 0; }));
}

void expect_matches_oracle(const sample_set& set, costs c, const char* name) {
  SCOPED_TRACE(name);
  const std::vector<double> oracle = oracle_minimum(set, c);
  const double best = objective(set, c, oracle);
  const run r = solve(set, c, 1e-4);
  EXPECT_EQ(r.summary.reason, stop_reason::tolerance_met);
  EXPECT_LE(std::fabs(r.summary.objective - best), 1e-5 * best)
      << r.summary.objective << " against " << best;
  // The reported objective has to belong to the returned weights, which a value left over from an
  // earlier step would not.
  EXPECT_NEAR(r.summary.objective, objective(set, c, r.w), 1e-12 * best);
  EXPECT_EQ(r.summary.nonzero_weights, nonzeros(r.w));
  // Guards the case itself: if the optimum were 0, a solver that never moved would pass the
  // comparison.
  EXPECT_GT(nonzeros(oracle), 0);
  // The stopping rule, recomputed from the rows: relative 1-norm of the
  // minimum-norm subgradient.
  const double at_zero = subgradient(set, c, std::vector<double>(set.feature_count, 0.0)).sum;
  // The factor 1 + 1e-9 leaves room only for rounding between the solver's sums and these. With
  // at_zero = 200 the limit is 0.02.
  EXPECT_LE(subgradient(set, c, r.w).sum, 1e-4 * at_zero * (1 + 1e-9));
  EXPECT_NEAR(r.summary.optimality, subgradient(set, c, r.w).sum / at_zero, 1e-9);

  // Run tight, the solver's own result meets the optimality conditions
  // entry by entry. (Not the oracle's support: columns that repeat on these
  // rows make the minimiser not unique.)
  const run tight = solve(set, c, 1e-9);
  EXPECT_LE(subgradient(set, c, tight.w).largest, 1e-6);
  EXPECT_LE(std::fabs(tight.summary.objective - best), 1e-9 * best);
}

TEST(L1Logistic, ReachesTheIndependentOptimum) {
  {
    const names_rows names(400);
    expect_matches_oracle(names.data.samples, {8, 8}, "names, 400 rows");
  }
  {
    const names_rows names(300, 1.0);
    expect_matches_oracle(names.data.samples, {2, 0.7}, "names, 300 rows, bias, class costs");
  }
  const owned_samples weighted = weighted_set(300, 40, 11);
  expect_matches_oracle(weighted.set, {3, 1.5}, "generated, weights and bias");
  const owned_samples one_class = one_class_set();
  expect_matches_oracle(one_class.set, {2, 2}, "one class");
}

// At -e 1e-4 the names rows are within 1e-5 of the optimum with room to
// spare under every order of the sweeps, not only under one draw.
TEST(L1Logistic, MeetsTheGapWithMarginUnderEveryDraw) {
  const names_rows names(400);
  const sample_set& set = names.data.samples;
  const costs c{8, 8};
  // The optimum does not depend on the draws, so one oracle run serves all the seeds.
  const double best = objective(set, c, oracle_minimum(set, c));
  const column_view view = make_column_view(set);
  for (int seed = 0; seed < 12; ++seed) {
    std::vector<double> w(static_cast<std::size_t>(set.feature_count), 0.0);
    task_random_source source(solve_context(), seed);
    solve_context context = source.context();
    std::string text;
    context.sink = {append, &text};
    const solve_summary s = solve_l1_logistic(context, set, view, 8, 8, 1e-4, w.data());
    // The margin is a quarter of the 1e-5 allowed above. Only the upper side is bounded, since a
    // result cannot lie below the minimum by more than rounding.
    EXPECT_LE(s.objective - best, 2.5e-6 * best) << "draws of task " << seed;
  }
}

TEST(L1Logistic, ZeroExactlyUpToTheStartCostAndNotAbove) {
  const names_rows names(400);
  const owned_samples weighted = weighted_set(200, 30, 5);
  for (const sample_set* set : {&names.data.samples, &weighted.set}) {
    const costs factors{1.5, 0.5};
    const std::vector<double> g0 =
        loss_gradient(*set, factors, std::vector<double>(set->feature_count, 0.0));
    const auto largest = std::max_element(
        g0.begin(), g0.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    const double c0 =
        l1_logistic_start_cost(*set, make_column_view(*set), factors.positive, factors.negative);
    // The gradient at 0 grows in proportion to the cost, and 0 is optimal while no entry exceeds 1
    // in size. A largest entry of 4 at unit cost therefore gives a start cost of 0.25.
    EXPECT_NEAR(c0, 1 / std::fabs(*largest), 1e-12 * c0);
    // Below C0 from a start far from 0.
    const run below = solve(*set, {0.999 * c0 * 1.5, 0.999 * c0 * 0.5}, 1e-4,
                            std::vector<double>(set->feature_count, 0.3));
    EXPECT_EQ(nonzeros(below.w), 0);
    // The start of 0.3 in every weight is replaced by 0 without an iteration.
    EXPECT_EQ(below.summary.iterations, 0);
    const run above = solve(*set, {1.01 * c0 * 1.5, 1.01 * c0 * 0.5}, 1e-4);
    EXPECT_GE(nonzeros(above.w), 1);
    // At 1.01 times the start cost this feature's derivative at 0 has size 1.01, past the 1 that
    // the L1 term can cancel, so its weight must leave 0.
    EXPECT_NE(above.w[static_cast<std::size_t>(largest - g0.begin())], 0);
  }
}

TEST(L1Logistic, WarmStarts) {
  const names_rows names(400);
  const sample_set& set = names.data.samples;
  // From its own optimum a solve ends at once, w untouched.
  const run cold = solve(set, {1, 1}, 1e-4);
  const run again = solve(set, {1, 1}, 1e-4, cold.w);
  EXPECT_EQ(again.summary.iterations, 0);
  EXPECT_EQ(again.w, cold.w);
  // From the optimum at half the cost, to the cold optimum (the path's case),
  // in fewer steps.
  const run half = solve(set, {0.5, 0.5}, 1e-4);
  const run warm = solve(set, {1, 1}, 1e-4, half.w);
  EXPECT_EQ(warm.summary.reason, stop_reason::tolerance_met);
  EXPECT_LE(std::fabs(warm.summary.objective - cold.summary.objective),
            1e-5 * cold.summary.objective);
  EXPECT_LT(warm.summary.iterations, cold.summary.iterations);
  // From far on the wrong side, where the loss is nearly linear and full
  // Newton steps overshoot: the line search has to cut them.
  std::vector<double> wrong = cold.w;
  // Turns each weight to the opposite sign and five times the size, so 0.4 becomes -2 and the
  // margins flip with it.
  for (double& value : wrong) value *= -5;
  const run back = solve(set, {1, 1}, 1e-4, wrong);
  EXPECT_EQ(back.summary.reason, stop_reason::tolerance_met);
  EXPECT_LE(std::fabs(back.summary.objective - cold.summary.objective),
            1e-5 * cold.summary.objective);
  // The printed half step shows that the line search really cut a step, so the test covers that
  // path and not just the final objective.
  EXPECT_NE(back.text.find("step 0.5"), std::string::npos) << back.text;
}

TEST(L1Logistic, EmptySetGivesZero) {
  const owned_samples empty = owned_samples::from_dense({}, {});
  owned_samples three_columns = empty;
  // Without rows the objective is |w|_1 alone, so the nonzero start below must be cleared to reach
  // the minimum at 0.
  three_columns.set.feature_count = 3;
  const run r = solve(three_columns.set, {1, 1}, 0.01, {0.5, -1, 2});
  EXPECT_EQ(r.w, std::vector<double>(3, 0.0));
  EXPECT_EQ(r.summary.iterations, 0);
  EXPECT_EQ(r.summary.reason, stop_reason::tolerance_met);
  EXPECT_EQ(r.summary.objective, 0);
  // With no loss gradient at 0, no cost is large enough to move a weight, hence infinity.
  EXPECT_EQ(l1_logistic_start_cost(three_columns.set, make_column_view(three_columns.set), 1, 1),
            std::numeric_limits<double>::infinity());
}

// A seeded source of draws, counting them.
struct counted_draws {
  std::uint32_t state;
  int count = 0;
};

int next_draw(void* context) {
  auto* source = static_cast<counted_draws*>(context);
  ++source->count;
  // The unsigned product wraps modulo 2^32 by definition. The shift then drops the lowest bit,
  // leaving a value from 0 to 2^31 - 1 that fits a nonnegative int.
  source->state = source->state * 1664525u + 1013904223u;
  return static_cast<int>(source->state >> 1);
}

TEST(L1Logistic, SeededRunRepeatsAndReportsItsEnd) {
  const owned_samples data = weighted_set(300, 40, 3);
  const column_view view = make_column_view(data.set);
  std::vector<std::vector<double>> results;
  for (int repeat = 0; repeat < 2; ++repeat) {
    // Built afresh in each repeat, so both runs see the same sequence from its first draw.
    counted_draws draws{12345};
    solve_context context;
    context.sink = {nullptr, nullptr};
    context.random = {next_draw, &draws};
    std::vector<double> w(data.set.feature_count, 0.0);
    solve_l1_logistic(context, data.set, view, 3, 1.5, 1e-6, w.data());
    // Without this check, equal results could come from a solver that ignored the given generator.
    EXPECT_GT(draws.count, 0);
    results.push_back(w);
  }
  EXPECT_EQ(results[0], results[1]);

  const run full = solve(data.set, {3, 1.5}, 1e-4);
  char closing[100];
  std::snprintf(closing, sizeof closing, "Objective value = %lf\n#nonzeros/#features = %d/%d\n",
                full.summary.objective, full.summary.nonzero_weights, data.set.feature_count);
  EXPECT_NE(full.text.find("\noptimization finished, #iter = " +
                           std::to_string(full.summary.iterations) + "\n" + closing),
            std::string::npos)
      << full.text;
  EXPECT_EQ(full.text.find("Warning"), std::string::npos);

  // Two iterations are too few for this tolerance, so the solve must stop at the limit and report
  // an optimality still above it.
  const run limited = solve(data.set, {3, 1.5}, 1e-4, {}, 2);
  EXPECT_EQ(limited.summary.reason, stop_reason::iteration_limit);
  EXPECT_EQ(limited.summary.iterations, 2);
  EXPECT_GT(limited.summary.optimality, 1e-4);
  EXPECT_NE(limited.text.find("#iter = 2\nWarning: reaching max number of iterations\n"),
            std::string::npos)
      << limited.text;
}

// Answers true at the first poll, so the solve has to stop with the error instead of returning a
// result.
bool always() { return true; }

TEST(L1Logistic, EndsOnRequestAndOnOverflow) {
  const owned_samples data = weighted_set(50, 10, 2);
  const column_view view = make_column_view(data.set);
  std::vector<double> w(data.set.feature_count, 0.0);
  EXPECT_THROW(solve_l1_logistic(polled_context<always>(), data.set, view, 1, 1, 0.01, w.data()),
               interrupted_error);
  // A gradient of 1e300 x 1e10 at 0 has no finite subgradient to measure against.
  const owned_samples huge = owned_samples::from_dense({{1e10}, {-1e10}}, {1, -1});
  // At w = 0 each row contributes -0.5 x 1e300 x 1e10 = -5e309, past the largest double of about
  // 1.8e308. Label and feature change sign together, so the two rows add up instead of cancelling.
  std::vector<double> w1(1, 0.0);
  try {
    solve_l1_logistic(solve_context(), huge.set, make_column_view(huge.set), 1e300, 1e300, 0.01,
                      w1.data());
    ADD_FAILURE() << "no error";
  } catch (const non_finite_error& error) {
    EXPECT_STREQ(error.what(), "the objective's gradient is not a finite number");
  }
}

}  // namespace

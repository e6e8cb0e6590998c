#include "solvers/trust_region_newton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "solvers/blas_kernels.h"
#include "solvers/interrupt.h"
#include "solvers/non_finite.h"
#include "solvers/records.h"
#include "solvers/solver_kinds.h"

namespace {

const double eta0 = 1e-4;
const double eta1 = 0.25;
const double eta2 = 0.75;
const double sigma1 = 0.25;
const double sigma2 = 0.5;
const double sigma3 = 4.0;
const double cg_residual_factor = 0.1;
const double value_floor = -1.0e+32;
const double negligible_reduction = 1.0e-12;

const int unit_stride = 1;

double norm(int n, const double* x) { return dnrm2(&n, x, &unit_stride); }

double dot(int n, const double* x, const double* y) {
  return ddot(&n, x, &unit_stride, y, &unit_stride);
}

// y <- y + a x
void add_scaled(int n, double a, const double* x, double* y) {
  daxpy(&n, &a, x, &unit_stride, y, &unit_stride);
}

void scale(int n, double a, double* x) { dscal(&n, &a, x, &unit_stride); }

// Step factor from the one-dimensional quadratic fit along s: with
// phi(t) = f(w + t s), phi(0) = f, phi'(0) = gs and phi(1) = f_trial, the
// parabola through these has curvature 2 (f_trial - f - gs) and its minimum at
// t = -gs / (2 (f_trial - f - gs)). Without positive curvature the fit gives no
// bound and the radius may grow by sigma3.
double step_factor(double f, double f_trial, double gs) {
  const double curvature = f_trial - f - gs;
  if (curvature <= 0) return sigma3;
  return std::max(sigma1, -0.5 * gs / curvature);
}

// The radius after a trial, from the ratio of actual to predicted reduction:
// poor agreement shrinks towards alpha |s|, good agreement lets it grow.
double updated_radius(double delta, double actred, double prered, double s_norm, double alpha) {
  if (actred < eta0 * prered) return std::min(std::max(alpha, sigma1) * s_norm, sigma2 * delta);
  if (actred < eta1 * prered)
    return std::max(sigma1 * delta, std::min(alpha * s_norm, sigma2 * delta));
  if (actred < eta2 * prered)
    return std::max(sigma1 * delta, std::min(alpha * s_norm, sigma3 * delta));
  return std::max(delta, std::min(alpha * s_norm, sigma3 * delta));
}

// The stopping tests that follow every trial, accepted or not: the reason
// the run must end, or tolerance_met for none of them.
stop_reason ending_reason(double f, double actred, double prered) {
  if (f < value_floor) return stop_reason::value_floor;
  if (std::fabs(actred) <= 0 && prered <= 0) return stop_reason::reduction_not_positive;
  if (std::fabs(actred) <= negligible_reduction * std::fabs(f) &&
      std::fabs(prered) <= negligible_reduction * std::fabs(f))
    return stop_reason::reduction_negligible;
  // A NaN reduction (NaN data, inf - inf) fails every comparison above and in
  // the acceptance test, and the radius update then never shrinks: the trials
  // would repeat without end. Stop instead; w keeps the last accepted iterate.
  // An infinite f_trial gives actred = -inf, which is a plain rejection.
  if (std::isnan(actred) || std::isnan(prered)) return stop_reason::reduction_nan;
  return stop_reason::tolerance_met;
}

// The run's closing text: the warning of a run ended by one of the tests above.
void report(const solve_context& context, const solve_summary& summary) {
  switch (summary.reason) {
    case stop_reason::value_floor:
      context.emit(text_channel::progress, "warning: f < -1.0e+32\n");
      break;
    case stop_reason::reduction_not_positive:
      context.emit(text_channel::progress, "warning: actred and prered <= 0\n");
      break;
    case stop_reason::reduction_negligible:
      context.emit(text_channel::progress, "warning: actred and prered too small\n");
      break;
    case stop_reason::reduction_nan:
      context.emit(text_channel::progress, "warning: actred or prered is NaN\n");
      break;
    case stop_reason::tolerance_met:
    case stop_reason::iteration_limit:
      break;
  }
}

// An iterate whose value or gradient overflowed (or went NaN) has no step to
// offer: every trial would fail and the run would end at that iterate as if
// it were a result.
void require_finite_iterate(double f, double g_norm) {
  if (!std::isfinite(f)) throw non_finite_error("the objective's value is not a finite number");
  if (!std::isfinite(g_norm))
    throw non_finite_error("the objective's gradient is not a finite number");
}

}  // namespace

trust_region_newton::trust_region_newton(function* objective, double eps, int iteration_limit,
                                         const solve_context& context)
    : eps(eps), iteration_limit(iteration_limit), objective(objective), context(context) {}

solve_summary trust_region_newton::minimize(double* w) {
  std::fill(w, w + objective->dimension(), 0.0);
  return search(w, false);
}

solve_summary trust_region_newton::minimize_from(double* w) { return search(w, true); }

solve_summary trust_region_newton::search(double* w, bool warm) {
  const int n = objective->dimension();
  // Every work vector of the run, the conjugate gradients' included, is made
  // here once: no step allocates.
  std::vector<double> s(n), r(n), w_trial(n), g(n), d(n), Hd(n);

  // The tolerance is relative to |grad f(0)| from any start, so that a warm
  // start stops where a cold one would. w_trial is still all zeros.
  double g0_norm = 0;
  if (warm) {
    objective->evaluate(w_trial.data());
    objective->gradient(w_trial.data(), g.data());
    g0_norm = norm(n, g.data());
    if (!std::isfinite(g0_norm))
      throw non_finite_error("the objective's gradient is not a finite number");
  }
  double f = objective->evaluate(w);
  objective->gradient(w, g.data());
  double g_norm = norm(n, g.data());
  require_finite_iterate(f, g_norm);
  if (!warm) g0_norm = g_norm;
  double delta = g_norm;

  solve_summary summary;
  summary.tolerance = eps * g0_norm;
  summary.reason = stop_reason::iteration_limit;
  int iter = 1;
  if (g_norm <= summary.tolerance) summary.reason = stop_reason::tolerance_met;
  while (summary.reason == stop_reason::iteration_limit && iter <= iteration_limit) {
    context.throw_if_interrupted();
    // A warm start sits near the optimum of a nearby problem: |g| is often just
    // above the goal eps |g0|, and CG down to 0.1 |g| would then buy far more
    // accuracy than the stop asks for (on the names data 27 CG steps where
    // 2 reach the goal). Its CG stops at half the goal instead when that is
    // looser; the outer stopping test is unchanged.
    const double cg_tolerance = warm ? std::max(cg_residual_factor * g_norm, 0.5 * eps * g0_norm)
                                     : cg_residual_factor * g_norm;
    const int cg_count =
        truncated_cg(delta, cg_tolerance, g.data(), s.data(), r.data(), d.data(), Hd.data());
    summary.inner_steps += cg_count;
    std::copy(w, w + n, w_trial.begin());
    add_scaled(n, 1.0, s.data(), w_trial.data());

    // On return from truncated_cg r = -g - H s, so the model reduction
    // q(0) - q(s) = -(g.s + 1/2 s.H s) = -1/2 (g.s - s.r).
    const double gs = dot(n, g.data(), s.data());
    const double prered = -0.5 * (gs - dot(n, s.data(), r.data()));
    const double f_trial = objective->evaluate(w_trial.data());
    const double actred = f - f_trial;

    const double s_norm = norm(n, s.data());
    if (iter == 1) delta = std::min(delta, s_norm);
    delta = updated_radius(delta, actred, prered, s_norm, step_factor(f, f_trial, gs));

    context.emit(text_channel::progress,
                 "iter %2d act %5.3e pre %5.3e delta %5.3e f %5.3e |g| %5.3e CG %3d\n", iter,
                 actred, prered, delta, f, g_norm, cg_count);

    if (actred > eta0 * prered) {
      ++iter;
      std::copy(w_trial.begin(), w_trial.end(), w);
      f = f_trial;
      objective->gradient(w, g.data());
      g_norm = norm(n, g.data());
      require_finite_iterate(f, g_norm);
      if (g_norm <= summary.tolerance) {
        summary.reason = stop_reason::tolerance_met;
        break;
      }
    }
    const stop_reason ending = ending_reason(f, actred, prered);
    if (ending != stop_reason::tolerance_met) summary.reason = ending;
  }
  summary.iterations = iter - 1;
  summary.objective = f;
  summary.optimality = g_norm;
  report(context, summary);
  return summary;
}

int trust_region_newton::truncated_cg(double delta, double cg_tolerance, const double* g, double* s,
                                      double* r, double* d, double* Hd) {
  const int n = objective->dimension();

  for (int i = 0; i < n; ++i) {
    s[i] = 0;
    r[i] = -g[i];
    d[i] = r[i];
  }
  int cg_count = 0;
  double rr = dot(n, r, r);
  // A NaN residual norm fails the test, so NaN data end the loop at once.
  while (norm(n, r) > cg_tolerance) {
    // One Hessian product is a pass over the data: on a large problem a
    // Newton iteration holds many, so the poll sits here as well.
    context.throw_if_interrupted();
    ++cg_count;
    objective->hessian_times(d, Hd);

    // The Hessian is positive definite, so d.Hd > 0 unless it overflowed (huge
    // values or costs: -c 1e100, features of 1e150) or went NaN. An infinite
    // curvature gives alpha = 0: the residual would never shrink and this loop
    // would never end, and the step built so far is none on the first
    // direction, so the run would end at w = 0 as if that were the optimum.
    const double curvature = dot(n, d, Hd);
    if (!std::isfinite(curvature))
      throw non_finite_error("the objective's curvature is not a finite number");
    if (!(curvature > 0)) break;
    double alpha = rr / curvature;
    add_scaled(n, alpha, d, s);
    if (norm(n, s) > delta) {
      context.emit(text_channel::progress, "cg reaches trust region boundary\n");
      add_scaled(n, -alpha, d, s);
      // The positive root of |s + alpha d|^2 = delta^2:
      //   dd alpha^2 + 2 sd alpha - room = 0,  room = delta^2 - ss >= 0.
      // Written so that no two nearly equal numbers are subtracted: for
      // sd >= 0 the root is room / (sd + root), else (root - sd) / dd.
      const double sd = dot(n, s, d);
      const double ss = dot(n, s, s);
      const double dd = dot(n, d, d);
      const double room = delta * delta - ss;
      const double root = std::sqrt(sd * sd + dd * room);
      alpha = sd >= 0 ? room / (sd + root) : (root - sd) / dd;
      add_scaled(n, alpha, d, s);
      add_scaled(n, -alpha, Hd, r);
      break;
    }
    add_scaled(n, -alpha, Hd, r);
    const double rr_next = dot(n, r, r);
    const double beta = rr_next / rr;
    scale(n, beta, d);
    add_scaled(n, 1.0, r, d);
    rr = rr_next;
  }
  return cg_count;
}

namespace {

// Two predictions of the optimum at C from those at last_C and earlier_C,
// along the line through them: linear in C (exact where w grows in
// proportion to C, at small costs) and linear in log C (closer where w
// saturates, at large costs); w is left at the best of those and the last
// optimum by the objective's value. Each candidate costs one evaluation (a
// pass over the data); on the names data the search then needs half the CG
// steps.
void predict_start(function* objective, const trust_region_start& start, double C, double* w) {
  const std::vector<double>& last = start.last;
  const std::vector<double>& before = start.earlier;
  std::copy(last.begin(), last.end(), w);
  if (before.empty() || start.earlier_C <= 0 || start.earlier_C >= start.last_C) return;
  const double steps[] = {(C - start.last_C) / (start.last_C - start.earlier_C),
                          std::log(C / start.last_C) / std::log(start.last_C / start.earlier_C)};
  double best = objective->evaluate(w);
  std::vector<double> candidate(last.size());
  for (double step : steps) {
    for (std::size_t j = 0; j < last.size(); ++j)
      candidate[j] = last[j] + step * (last[j] - before[j]);
    const double value = objective->evaluate(candidate.data());
    if (value < best) {
      best = value;
      std::copy(candidate.begin(), candidate.end(), w);
    }
  }
}

}  // namespace

solve_summary solve_trust_region_problem(const solver_kind_info& kind, const solve_problem& problem,
                                         family_start* start, double* w) {
  const std::unique_ptr<function> objective = kind.objective(
      problem.samples, problem.costs[0], problem.costs[1], problem.blocks, problem.p);
  trust_region_newton solver(objective.get(), problem.tolerance, trust_region_iteration_limit,
                             *problem.context);
  auto* series = static_cast<trust_region_start*>(start);
  if (series == nullptr || series->last.empty()) {
    const solve_summary summary = solver.minimize(w);
    if (series != nullptr) series->keep(w, problem.samples->feature_count, problem.C);
    return summary;
  }
  predict_start(objective.get(), *series, problem.C, w);
  const solve_summary summary = solver.minimize_from(w);
  series->keep(w, problem.samples->feature_count, problem.C);
  return summary;
}

std::unique_ptr<family_start> new_trust_region_start() {
  return std::unique_ptr<family_start>(new trust_region_start);
}

void trust_region_start::keep(const double* w, int n, double C) {
  earlier.swap(last);
  last.assign(w, w + n);
  earlier_C = last_C;
  last_C = C;
}

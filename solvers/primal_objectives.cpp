#include "solvers/primal_objectives.h"

#include <cmath>

#include "solvers/sparse_rows.h"

namespace {

// The products of X and X^T over all rows are row_blocks' (row_blocks.h),
// which keeps the serial mode's plain loops. The squared hinge's serial mode
// works on a packed list of rows instead: the two products over the rows
// chosen[0 .. count-1] only.
void chosen_rows_times(const sample_set& set, const int* chosen, int count, const double* v,
                       double* out) {
  for (int k = 0; k < count; ++k) out[k] = row_dot(set.rows[chosen[k]], v);
}

void chosen_rows_transpose_times(const sample_set& set, const int* chosen, int count,
                                 const double* v, double* out) {
  for (int j = 0; j < set.feature_count; ++j) out[j] = 0;
  for (int k = 0; k < count; ++k) add_scaled_row(set.rows[chosen[k]], v[k], out);
}

double squared_norm(int n, const double* w) {
  double sum = 0;
  for (int j = 0; j < n; ++j) sum += w[j] * w[j];
  return sum;
}

// out += v
void add_vector(int n, const double* v, double* out) {
  for (int j = 0; j < n; ++j) out[j] += v[j];
}

std::unique_ptr<double[]> per_sample_costs(const sample_set& set, double positive_cost,
                                           double negative_cost) {
  std::unique_ptr<double[]> costs(new double[set.count]);
  for (int i = 0; i < set.count; ++i) costs[i] = set.labels[i] == 1 ? positive_cost : negative_cost;
  return costs;
}

}  // namespace

// ---------------------------------------------------------------- logistic

l2_lr_fun::l2_lr_fun(const sample_set* samples, double positive_cost, double negative_cost,
                     row_block_executor* blocks)
    : costs(per_sample_costs(*samples, positive_cost, negative_cost)),
      scores(new double[samples->count]),
      curvature(new double[samples->count]),
      product(new double[samples->count]),
      samples(samples),
      rows(samples, blocks) {}

double l2_lr_fun::evaluate(const double* w) {
  rows.times(w, scores.get());
  const double loss = rows.sum([&](int i) {
    // log(1 + e^-m) = log(1 + e^m) - m: take the exponential of -|m| only,
    // so a very negative margin costs about -m instead of overflowing.
    const double margin = samples->labels[i] * scores[i];
    if (margin >= 0) return costs[i] * std::log(1 + std::exp(-margin));
    return costs[i] * (std::log(1 + std::exp(margin)) - margin);
  });
  return (2 * loss + squared_norm(dimension(), w)) * 0.5;
}

void l2_lr_fun::gradient(const double* w, double* g) {
  // d/dm log(1 + e^-m) = sigma(m) - 1 and d2/dm2 = sigma (1 - sigma).
  rows.each([&](int i) {
    const double y = samples->labels[i];
    const double sigma = 1 / (1 + std::exp(-y * scores[i]));
    curvature[i] = sigma * (1 - sigma);
    scores[i] = y * ((sigma - 1) * costs[i]);
  });
  rows.transpose_times(scores.get(), g);
  add_vector(dimension(), w, g);
}

void l2_lr_fun::hessian_times(const double* s, double* Hs) {
  if (!rows.serial()) {
    rows.gram_times(s, Hs, [&](int i, double dot) { return (curvature[i] * costs[i]) * dot; });
    return add_vector(dimension(), s, Hs);
  }
  double* t = product.get();
  rows.times(s, t);
  rows.each([&](int i) { t[i] = (curvature[i] * costs[i]) * t[i]; });
  rows.transpose_times(t, Hs);
  add_vector(dimension(), s, Hs);
}

int l2_lr_fun::dimension() { return samples->feature_count; }

// ----------------------------------------------------------- squared hinge

l2loss_svm_fun::l2loss_svm_fun(const sample_set* samples, double positive_cost,
                               double negative_cost, row_block_executor* blocks)
    : costs(per_sample_costs(*samples, positive_cost, negative_cost)),
      scores(new double[samples->count]),
      active(new int[samples->count]),
      product(new double[samples->count]),
      samples(samples),
      rows(samples, blocks) {}

double l2loss_svm_fun::evaluate(const double* w) {
  rows.times(w, scores.get());
  const double loss = rows.sum([&](int i) {
    scores[i] = samples->labels[i] * scores[i];
    const double shortfall = 1 - scores[i];
    return shortfall > 0 ? costs[i] * (shortfall * shortfall) : 0.0;
  });
  return (2 * loss + squared_norm(dimension(), w)) * 0.5;
}

void l2loss_svm_fun::gradient(const double* w, double* g) {
  // Only samples with m_i < 1 have a loss gradient. Their coefficients are
  // packed into the front of scores in place: the write position
  // active_count never passes the read position i.
  // By row blocks there is no one write position: active is then a flag
  // per sample, and each coefficient stays at its sample's place.
  if (rows.serial()) {
    active_count = 0;
    for (int i = 0; i < samples->count; ++i) {
      if (scores[i] < 1) {
        scores[active_count] = (scores[i] - 1) * (samples->labels[i] * costs[i]);
        active[active_count] = i;
        ++active_count;
      }
    }
  } else {
    rows.each([&](int i) {
      active[i] = scores[i] < 1;
      if (active[i]) scores[i] = (scores[i] - 1) * (samples->labels[i] * costs[i]);
    });
  }
  active_xt_times(scores.get(), g);
  for (int j = 0; j < dimension(); ++j) g[j] = 2 * g[j] + w[j];
}

void l2loss_svm_fun::hessian_times(const double* s, double* Hs) {
  // The generalised Hessian I + 2 X_A^T C_A X_A over the active rows A.
  if (!rows.serial()) {
    rows.gram_times(
        s, Hs, [&](int i, double dot) { return dot * costs[i]; }, active.get());
  } else {
    double* t = product.get();
    active_x_times(s, t);
    for (int k = 0; k < active_count; ++k) t[k] = t[k] * costs[active[k]];
    active_xt_times(t, Hs);
  }
  for (int j = 0; j < dimension(); ++j) Hs[j] = 2 * Hs[j] + s[j];
}

int l2loss_svm_fun::dimension() { return samples->feature_count; }

void l2loss_svm_fun::active_x_times(const double* v, double* out) {
  if (rows.serial()) return chosen_rows_times(*samples, active.get(), active_count, v, out);
  rows.times(v, out, active.get());
}

void l2loss_svm_fun::active_xt_times(const double* v, double* out) {
  if (rows.serial())
    return chosen_rows_transpose_times(*samples, active.get(), active_count, v, out);
  rows.transpose_times(v, out, active.get());
}

// ----------------------------------------------------------- squared error

l2_ls_fun::l2_ls_fun(const sample_set* samples, double positive_cost, double negative_cost,
                     row_block_executor* blocks)
    : scores(new double[samples->count]),
      product(new double[samples->count]),
      positive_cost(positive_cost),
      negative_cost(negative_cost),
      samples(samples),
      rows(samples, blocks) {}

double l2_ls_fun::evaluate(const double* w) {
  rows.times(w, scores.get());
  double value = rows.sum([&](int i) {
    const double y = samples->labels[i];
    const double cost = y > 0 ? positive_cost : negative_cost;
    const double shortfall = 1 - y * scores[i];
    return cost * (shortfall * shortfall);
  });
  for (int j = 0; j < dimension(); ++j) value += (0.5 * w[j]) * w[j];
  return value;
}

void l2_ls_fun::gradient(const double* w, double* g) {
  // d/dz C (y - z)^2 = 2 C (z - y), with y = +1 or -1.
  rows.each([&](int i) {
    if (samples->labels[i] == 1)
      scores[i] = (scores[i] - 1) * (2 * positive_cost);
    else
      scores[i] = (scores[i] - samples->labels[i]) * (2 * negative_cost);
  });
  rows.transpose_times(scores.get(), g);
  add_vector(dimension(), w, g);
}

void l2_ls_fun::hessian_times(const double* s, double* Hs) {
  // I + 2 X^T C X does not depend on w: nothing of earlier calls is read.
  if (!rows.serial()) {
    rows.gram_times(s, Hs, [&](int i, double dot) {
      const double cost = samples->labels[i] == 1 ? positive_cost : negative_cost;
      return (2 * cost) * dot;
    });
    return add_vector(dimension(), s, Hs);
  }
  double* t = product.get();
  rows.times(s, t);
  rows.each([&](int i) {
    const double cost = samples->labels[i] == 1 ? positive_cost : negative_cost;
    t[i] = (2 * cost) * t[i];
  });
  rows.transpose_times(t, Hs);
  add_vector(dimension(), s, Hs);
}

int l2_ls_fun::dimension() { return samples->feature_count; }

// ------------------------------------------------------------- exponential

l2_exp_fun::l2_exp_fun(const sample_set* samples, double positive_cost, double negative_cost,
                       row_block_executor* blocks)
    : curvature(new double[samples->count]),
      scores(new double[samples->count]),
      product(new double[samples->count]),
      samples(samples),
      rows(samples, blocks),
      negative_cost(negative_cost),
      positive_cost(positive_cost) {}

double l2_exp_fun::evaluate(const double* w) {
  rows.times(w, scores.get());
  const double loss = rows.sum([&](int i) {
    const int y = samples->labels[i];
    const double cost = y == 1 ? positive_cost : negative_cost;
    // Unguarded on purpose: an overflow gives +infinity, which the solver
    // rejects as a trial point and answers with a smaller radius.
    return std::exp(-(y * scores[i])) * cost;
  });
  return (2 * loss + squared_norm(dimension(), w)) * 0.5;
}

void l2_exp_fun::gradient(const double* w, double* g) {
  rows.each([&](int i) {
    const int y = samples->labels[i];
    const double e = std::exp(-y * scores[i]);
    curvature[i] = e;
    scores[i] = y == 1 ? -positive_cost * e : -y * negative_cost * e;
  });
  rows.transpose_times(scores.get(), g);
  add_vector(dimension(), w, g);
}

void l2_exp_fun::hessian_times(const double* s, double* Hs) {
  if (!rows.serial()) {
    rows.gram_times(s, Hs, [&](int i, double dot) {
      const double cost = samples->labels[i] == 1 ? positive_cost : negative_cost;
      return (curvature[i] * cost) * dot;
    });
    return add_vector(dimension(), s, Hs);
  }
  double* t = product.get();
  rows.times(s, t);
  rows.each([&](int i) {
    const double cost = samples->labels[i] == 1 ? positive_cost : negative_cost;
    t[i] = (curvature[i] * cost) * t[i];
  });
  rows.transpose_times(t, Hs);
  add_vector(dimension(), s, Hs);
}

int l2_exp_fun::dimension() { return samples->feature_count; }

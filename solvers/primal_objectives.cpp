#include "solvers/primal_objectives.h"

#include <cmath>

#include "solvers/sparse_rows.h"

namespace {

// Which per-sample state a loss's Hessian reads (primal_objectives.h).
enum class hessian_state { curvature, active_set, none };

// How the value adds 1/2 |w|^2 to the loss sum L: (2 L + |w|^2) / 2, or L
// plus the terms (w_j / 2) w_j. The two round apart; each loss keeps the one
// its models have always been trained with.
enum class regulariser_sum { doubled_then_halved, halves_added };

// u_i, and what the Hessian keeps of the sample (unused without curvature).
struct derivative {
  double u;
  double curvature;
};

}  // namespace

// ------------------------------------------------------------ the policies
//
// Each gives value(C, y, z) = C loss(y z), slope(C, y, z) = u_i with the
// curvature it keeps, hessian_weight(C, curvature) = h_i, and with an active
// set is_active(y, z). factor is a constant the policy leaves out of u_i and
// h_i, applied once to X^T u and to X^T diag(h) X s. The expressions keep
// the order of operations the objectives have always rounded with. A policy
// whose y is a real target (real_targets) holds its zone p, so the objective
// calls every policy through an instance (made by policy_for).

struct logistic_loss {
  static constexpr bool real_targets = false;
  static constexpr hessian_state state = hessian_state::curvature;
  static constexpr regulariser_sum regulariser = regulariser_sum::doubled_then_halved;
  static constexpr double factor = 1;
  static double value(double cost, double y, double z) {
    // log(1 + e^-m) = log(1 + e^m) - m: take the exponential of -|m| only,
    // so a very negative margin costs about -m instead of overflowing.
    const double margin = y * z;
    if (margin >= 0) return cost * std::log(1 + std::exp(-margin));
    return cost * (std::log(1 + std::exp(margin)) - margin);
  }
  static derivative slope(double cost, double y, double z) {
    // d/dm log(1 + e^-m) = sigma(m) - 1 and d2/dm2 = sigma (1 - sigma).
    const double sigma = 1 / (1 + std::exp(-y * z));
    return {y * ((sigma - 1) * cost), sigma * (1 - sigma)};
  }
  static double hessian_weight(double cost, double curvature) { return curvature * cost; }
};

struct squared_hinge_loss {
  static constexpr bool real_targets = false;
  static constexpr hessian_state state = hessian_state::active_set;
  static constexpr regulariser_sum regulariser = regulariser_sum::doubled_then_halved;
  static constexpr double factor = 2;
  static double value(double cost, double y, double z) {
    const double shortfall = 1 - y * z;
    return shortfall > 0 ? cost * (shortfall * shortfall) : 0.0;
  }
  // Only samples with m_i < 1 have a loss gradient (a NaN margin has none).
  static bool is_active(double y, double z) { return y * z < 1; }
  static derivative slope(double cost, double y, double z) { return {(y * z - 1) * (y * cost), 0}; }
  static double hessian_weight(double cost, double /*curvature*/) { return cost; }
};

struct squared_error_loss {
  static constexpr bool real_targets = false;
  static constexpr hessian_state state = hessian_state::none;
  static constexpr regulariser_sum regulariser = regulariser_sum::halves_added;
  static constexpr double factor = 1;
  static double value(double cost, double y, double z) {
    const double shortfall = 1 - y * z;
    return cost * (shortfall * shortfall);
  }
  // d/dz C (y - z)^2 = 2 C (z - y); the Hessian I + 2 X^T C X does not depend on w.
  static derivative slope(double cost, double y, double z) { return {(z - y) * (2 * cost), 0}; }
  static double hessian_weight(double cost, double /*curvature*/) { return 2 * cost; }
};

struct exponential_loss {
  static constexpr bool real_targets = false;
  static constexpr hessian_state state = hessian_state::curvature;
  static constexpr regulariser_sum regulariser = regulariser_sum::doubled_then_halved;
  static constexpr double factor = 1;
  // Unguarded on purpose: an overflow gives +infinity, which the solver
  // rejects as a trial point and answers with a smaller radius.
  static double value(double cost, double y, double z) { return std::exp(-(y * z)) * cost; }
  static derivative slope(double cost, double y, double z) {
    const double e = std::exp(-y * z);
    return {-y * cost * e, e};
  }
  static double hessian_weight(double cost, double curvature) { return curvature * cost; }
};

// C max(0, |z - y| - p)^2 on a real target y: the squared hinge's generalised
// Hessian with the active set {i : |z_i - y_i| > p}. At p = 0 every sample is
// active, a zero residual included: the loss is then the squared error
// (ridge regression), whose Hessian keeps every sample whatever w.
struct squared_insensitive_loss {
  static constexpr bool real_targets = true;
  static constexpr hessian_state state = hessian_state::active_set;
  static constexpr regulariser_sum regulariser = regulariser_sum::doubled_then_halved;
  static constexpr double factor = 2;
  double p;
  double value(double cost, double y, double z) const {
    const double excess = std::fabs(z - y) - p;
    return excess > 0 ? cost * (excess * excess) : 0.0;
  }
  bool is_active(double y, double z) const { return p == 0 || std::fabs(z - y) > p; }
  derivative slope(double cost, double y, double z) const {
    const double residual = z - y;
    return {(residual > 0 ? residual - p : residual + p) * cost, 0};
  }
  static double hessian_weight(double cost, double /*curvature*/) { return cost; }
};

namespace {

// The classification policies carry nothing; the regression one its zone.
template <class loss>
loss policy_for(double p) {
  if constexpr (loss::real_targets) {
    return loss{p};
  } else {
    return loss{};
  }
}

// The products of X and X^T over all rows are row_blocks' (row_blocks.h),
// which keeps the serial mode's plain loops. An active set's serial mode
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

template <regulariser_sum form>
double with_regulariser(double loss_sum, int n, const double* w) {
  if (form == regulariser_sum::halves_added) {
    double value = loss_sum;
    for (int j = 0; j < n; ++j) value += (0.5 * w[j]) * w[j];
    return value;
  }
  double squared_norm = 0;
  for (int j = 0; j < n; ++j) squared_norm += w[j] * w[j];
  return (2 * loss_sum + squared_norm) * 0.5;
}

// out = factor out + v
void scale_and_add(int n, double factor, const double* v, double* out) {
  for (int j = 0; j < n; ++j) out[j] = factor * out[j] + v[j];
}

}  // namespace

template <class loss>
primal_objective<loss>::primal_objective(const sample_set* samples, double positive_cost,
                                         double negative_cost, row_block_executor* blocks, double p)
    : costs(new double[samples->count]),
      scores(new double[samples->count]),
      product(new double[samples->count]),
      samples(samples),
      rows(samples, blocks),
      zone(p) {
  // A regression set has no labels, hence no sides: its one cost is C.
  for (int i = 0; i < samples->count; ++i)
    costs[i] = loss::real_targets ? weighted_cost(*samples, i, positive_cost)
                                  : sample_cost(*samples, i, positive_cost, negative_cost);
  if (loss::state == hessian_state::curvature) curvature.reset(new double[samples->count]);
  if (loss::state == hessian_state::active_set) active.reset(new int[samples->count]);
}

template <class loss>
double primal_objective<loss>::evaluate(const double* w) {
  const loss policy = policy_for<loss>(zone);
  rows.times(w, scores.get());
  const double loss_sum =
      rows.sum([&](int i) { return policy.value(costs[i], target(i), scores[i]); });
  return with_regulariser<loss::regulariser>(loss_sum, dimension(), w);
}

template <class loss>
void primal_objective<loss>::gradient(const double* w, double* g) {
  const loss policy = policy_for<loss>(zone);
  if constexpr (loss::state != hessian_state::active_set) {
    rows.each([&](int i) {
      const derivative d = policy.slope(costs[i], target(i), scores[i]);
      if (loss::state == hessian_state::curvature) curvature[i] = d.curvature;
      scores[i] = d.u;
    });
    rows.transpose_times(scores.get(), g);
  } else if (rows.serial()) {
    // The active coefficients are packed into the front of scores in place:
    // the write position active_count never passes the read position i.
    active_count = 0;
    for (int i = 0; i < samples->count; ++i) {
      const double y = target(i);
      if (policy.is_active(y, scores[i])) {
        scores[active_count] = policy.slope(costs[i], y, scores[i]).u;
        active[active_count] = i;
        ++active_count;
      }
    }
    chosen_rows_transpose_times(*samples, active.get(), active_count, scores.get(), g);
  } else {
    // By row blocks there is no one write position: active is then a flag
    // per sample, and each coefficient stays at its sample's place.
    rows.each([&](int i) {
      const double y = target(i);
      active[i] = policy.is_active(y, scores[i]);
      if (active[i]) scores[i] = policy.slope(costs[i], y, scores[i]).u;
    });
    rows.transpose_times(scores.get(), g, active.get());
  }
  scale_and_add(dimension(), loss::factor, w, g);
}

template <class loss>
double primal_objective<loss>::target(int i) const {
  if constexpr (loss::real_targets) {
    return samples->targets[i];
  } else {
    return samples->labels[i];
  }
}

template <class loss>
double primal_objective<loss>::hessian_weight(int i) const {
  return loss::hessian_weight(costs[i],
                              loss::state == hessian_state::curvature ? curvature[i] : 0.0);
}

template <class loss>
void primal_objective<loss>::hessian_times(const double* s, double* Hs) {
  const bool by_active_set = loss::state == hessian_state::active_set;
  double* t = product.get();
  if (!rows.serial()) {
    rows.gram_times(
        s, Hs, [&](int i, double dot) { return hessian_weight(i) * dot; },
        by_active_set ? active.get() : nullptr);
  } else if (by_active_set) {
    chosen_rows_times(*samples, active.get(), active_count, s, t);
    for (int k = 0; k < active_count; ++k) t[k] = hessian_weight(active[k]) * t[k];
    chosen_rows_transpose_times(*samples, active.get(), active_count, t, Hs);
  } else {
    rows.times(s, t);
    rows.each([&](int i) { t[i] = hessian_weight(i) * t[i]; });
    rows.transpose_times(t, Hs);
  }
  scale_and_add(dimension(), loss::factor, s, Hs);
}

template <class loss>
int primal_objective<loss>::dimension() {
  return samples->feature_count;
}

template class primal_objective<logistic_loss>;
template class primal_objective<squared_hinge_loss>;
template class primal_objective<squared_error_loss>;
template class primal_objective<exponential_loss>;
template class primal_objective<squared_insensitive_loss>;

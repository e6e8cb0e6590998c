/*
 * Fits the sigmoids that turn raw classifier scores into probabilities, one pair A, B per weight
 * column. calibrate_probabilities obtains a score per sample and column from cross-validation,
 * then hands each column to fit_platt_sigmoid, which minimises a weighted cross-entropy by Newton
 * steps with step halving. The score columns and the model's labels must be in the same order, or
 * a sigmoid would be fitted to the wrong class.
 */
#include "core/probability_calibration.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/cross_validation.h"

namespace {

constexpr int max_iterations = 100;
// Halving from 1, the last step tried is 2^-33, about 1.16e-10, so one line search makes at most
// 34 trials.
constexpr double min_step = 1e-10;
constexpr double sigma = 1e-12;  // keeps the Hessian invertible on flat scores
constexpr double gradient_tolerance = 1e-5;
constexpr double sufficient_decrease = 1e-4;

// The samples one fit reads, the unusable ones already left out.
struct sigmoid_data {
  // The three arrays run in parallel: entry i of each belongs to the same sample.
  std::vector<double> scores;
  std::vector<double> targets;
  std::vector<double> weights;
};

// -t z + log(1 + exp(z)) for z = A f + B, the cross-entropy of one sample
// with p = 1 / (1 + exp(z)); written per sign of z so that exp never
// overflows.
double sample_loss(double z, double target) {
  // Both branches equal t z + log(1 + exp(-z)). At z = -1000 that exp would overflow, while the
  // second branch takes exp(-1000), which is just 0.
  return z >= 0 ? target * z + std::log1p(std::exp(-z))
                : (target - 1) * z + std::log1p(std::exp(z));
}

double objective(const sigmoid_data& data, double a, double b) {
  double sum = 0;
  for (std::size_t i = 0; i < data.scores.size(); ++i)
    sum += data.weights[i] * sample_loss(a * data.scores[i] + b, data.targets[i]);
  return sum;
}

}  // namespace

platt_sigmoid fit_platt_sigmoid(const double* scores, const bool* positive, const double* weights,
                                int count) {
  double positives = 0, negatives = 0;
  for (int i = 0; i < count; ++i) {
    const double weight = weights == nullptr ? 1 : weights[i];
    // The second pass below must skip the same samples, because its targets come from these
    // totals.
    if (!std::isfinite(scores[i]) || weight == 0) continue;
    (positive[i] ? positives : negatives) += weight;
  }
  // With A = 0 each score gets p = (positives + 1) / (positives + negatives + 2): weights of 3 and
  // 1 give B = log(2 / 4) and p = 4 / 6.
  platt_sigmoid fit{0, std::log((negatives + 1) / (positives + 1))};
  if (positives == 0 || negatives == 0) return fit;  // the prior is all there is to fit

  sigmoid_data data;
  // Targets stay short of 1 and 0, so that separable scores do not drive A without bound: weights
  // of 3 and 1 give 0.8 and 1/3.
  const double high_target = (positives + 1) / (positives + 2);
  const double low_target = 1 / (negatives + 2);
  for (int i = 0; i < count; ++i) {
    const double weight = weights == nullptr ? 1 : weights[i];
    if (!std::isfinite(scores[i]) || weight == 0) continue;
    data.scores.push_back(scores[i]);
    data.targets.push_back(positive[i] ? high_target : low_target);
    data.weights.push_back(weight);
  }

  double value = objective(data, fit.a, fit.b);
  for (int iteration = 0; iteration < max_iterations; ++iteration) {
    // Gradient and Hessian of F; p and q = 1 - p from the side of z where
    // exp(-|z|) <= 1.
    double h11 = sigma, h22 = sigma, h21 = 0, g1 = 0, g2 = 0;
    for (std::size_t i = 0; i < data.scores.size(); ++i) {
      const double f = data.scores[i];
      const double z = fit.a * f + fit.b;
      const double e = std::exp(-std::fabs(z));
      const double p = z >= 0 ? e / (1 + e) : 1 / (1 + e);
      const double q = z >= 0 ? 1 / (1 + e) : e / (1 + e);
      const double v = data.weights[i];
      const double d2 = v * p * q;
      h11 += f * f * d2;
      h22 += d2;
      h21 += f * d2;
      // target - p is the derivative of the sample's loss in z; the factor f then gives the part
      // for A.
      const double d1 = v * (data.targets[i] - p);
      g1 += f * d1;
      g2 += d1;
    }
    if (std::fabs(g1) < gradient_tolerance && std::fabs(g2) < gradient_tolerance) break;

    // Solves the 2 by 2 Newton system directly. If all scores are equal, the sums alone have
    // determinant 0, and only the sigma on the diagonal keeps this division defined.
    const double det = h11 * h22 - h21 * h21;
    const double da = -(h22 * g1 - h21 * g2) / det;
    const double db = -(-h21 * g1 + h11 * g2) / det;
    const double slope = g1 * da + g2 * db;  // < 0: the Hessian is positive definite
    double step = 1;
    while (step >= min_step) {
      const double a = fit.a + step * da, b = fit.b + step * db;
      const double trial = objective(data, a, b);
      // A NaN trial fails this comparison too, so the step is halved rather than accepted.
      if (trial < value + sufficient_decrease * step * slope) {
        fit = {a, b};
        value = trial;
        break;
      }
      step /= 2;
    }
    // fit still holds the last accepted point, which is what gets returned.
    if (step < min_step) break;  // no decrease left along Newton's direction
  }
  return fit;
}

bool calibrates(int solver_type) {
  const solver_kind_info* kind = find_solver_kind(solver_type);
  // An unknown type is not calibrated, nor is one whose scores already give probabilities by their
  // own rule.
  return kind != nullptr && !kind->probabilities;
}

void calibrate_probabilities(const training_request& request, classifier* model,
                             const fold_split* folds) {
  if (!calibrates(model->params.solver_type)) return;
  const sample_set* samples = request.samples;
  const int columns = weight_columns(model->nr_class, model->params.solver_type);
  if (columns == 0) return;

  // The one place the split is chosen.
  const score_layout layout = whole_set_layout(samples, model->params.solver_type);
  assert(layout.columns == columns);  // both in first-appearance order of the same set
  std::vector<int> labels(static_cast<std::size_t>(samples->count));
  std::vector<double> scores(static_cast<std::size_t>(samples->count) * columns);
  cross_validate_with_scores(request, split_for(request, calibration_folds, folds), labels.data(),
                             scores.data());

  std::vector<double> column(static_cast<std::size_t>(samples->count));
  std::unique_ptr<bool[]> positive(new bool[static_cast<std::size_t>(samples->count)]);
  double* sigmoid = allocate_array<double>(2 * static_cast<std::size_t>(columns));
  for (int k = 0; k < columns; ++k) {
    for (int s = 0; s < samples->count; ++s) {
      // Scores lie sample by sample: with 3 columns, sample 2 has its column 1 at index 7.
      column[s] = scores[static_cast<std::size_t>(s) * columns + k];
      // The positive class of column k is label[k], matching prediction, where a positive
      // two-class score means label[0].
      positive[s] = samples->labels[s] == model->label[k];
    }
    const platt_sigmoid fit =
        fit_platt_sigmoid(column.data(), positive.get(), samples->weights, samples->count);
    sigmoid[2 * k] = fit.a;
    sigmoid[2 * k + 1] = fit.b;
  }
  // Old pairs are released only once every column is fitted; free accepts null, so a first
  // calibration needs no test.
  std::free(model->sigmoid);
  model->sigmoid = sigmoid;
}

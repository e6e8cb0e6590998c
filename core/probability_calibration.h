// Probabilities for the types that have none of their own: Platt's sigmoid per
// weight column, fitted to out-of-fold decision values.
//
// WHAT IT FITS. For the decision values f_i of one column and the samples'
// sides y_i (+1: the column's class), the sigmoid
//
//   P(y = +1 | f) = 1 / (1 + exp(A f + B))
//
// whose (A, B) minimise the weighted cross-entropy against Platt's
// prior-corrected targets
//
//   F(A, B) = sum_i v_i [ -t_i log p_i - (1 - t_i) log(1 - p_i) ],
//   t_i = (N+ + 1) / (N+ + 2) for a positive, 1 / (N- + 2) for a negative,
//
// with v_i the sample's weight (1 without weights) and N+, N- the weighted
// counts of the two sides, so that a weight k acts as k copies. The targets
// keep the optimum finite on separable scores. F is convex.
//
// METHOD. Newton's method with a backtracking line search, as in H.-T. Lin,
// C.-J. Lin and R. C. Weng, "A note on Platt's probabilistic outputs for
// support vector machines", Machine Learning 68 (2007): start A = 0, B =
// log((N- + 1) / (N+ + 1)); Hessian plus sigma = 1e-12 on its diagonal; stop
// when both gradient components are below 1e-5 in absolute value, after 100
// iterations, or when the step falls below 1e-10 (the point then is the best
// met); a step is accepted at the first halving with F(new) < F + 1e-4 step
// g.d. Every log(1 + exp(z)) is taken on the side where exp cannot overflow.
//
// WHICH SCORES. A column's positives are: column k of a one-versus-rest or
// Crammer-Singer model, its class label[k]; the one column of a two-class
// model, label[0]. Out-of-fold scores that are not finite (a fold that lacked
// a class, a set of one sample) and samples of weight 0 are left out. With
// nothing left, or no weight on either side, the sigmoid is A = 0 and B from
// the start above (the prior alone).
#pragma once

#include "core/cross_validation.h"
#include "core/training.h"
#include "solvers/records.h"

struct platt_sigmoid {
  double a;
  double b;
};

// The fit above over count scores; positive[i] is sample i's side, weights
// may be nullptr (every weight 1).
platt_sigmoid fit_platt_sigmoid(const double* scores, const bool* positive, const double* weights,
                                int count);

// Folds of the internal split that gives the out-of-fold scores.
constexpr int calibration_folds = 5;

// Whether -b 1 at training fits sigmoids for the type: the types whose row
// in solvers/solver_kinds.cpp has no probabilities of its own.
bool calibrates(int solver_type);

// The entry both training front ends call after train_classifier, with the
// same request: for a type that calibrates(), the out-of-fold decision
// values of cross_validate_with_scores over the caller's folds (folds, from
// given_folds: nothing drawn) or else a 5-fold random split drawn from the
// request's context (after the training, so the model's weights are those
// of a training without -b), then one sigmoid per weight column into
// model->sigmoid (2 x columns doubles, solvers/records.h). Any other type
// and a model without columns are left as they are. The fold trainings print
// their progress as cross-validation's do; a failed allocation propagates as
// std::bad_alloc, the model keeping no sigmoid.
void calibrate_probabilities(const training_request& request, classifier* model,
                             const fold_split* folds = nullptr);

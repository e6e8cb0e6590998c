#include "solvers/solver_kinds.h"

#include <cstring>

#include "solvers/crammer_singer.h"
#include "solvers/l1_logistic.h"
#include "solvers/l1_problem.h"
#include "solvers/l1_svm.h"
#include "solvers/primal_objectives.h"
#include "solvers/svm_dual.h"
#include "solvers/svr_dual.h"
#include "solvers/trust_region_newton.h"

namespace {

template <class objective_type>
std::unique_ptr<function> objective_of(const sample_set* samples, double positive_cost,
                                       double negative_cost, row_block_executor* blocks, double p) {
  return std::unique_ptr<function>(
      new objective_type(samples, positive_cost, negative_cost, blocks, p));
}

}  // namespace

// The trust-region solver's vectors of the problem's dimension: s, r, the
// trial point, g, d and Hd. The duals keep per-sample values only.
const solver_kind_info solver_kinds[] = {
    {L2_LR, "L2_LR", "L2 logistic regression", solver_family::trust_region, 0.01, true,
     column_rule::one_for_two_classes, 6, problem_shape::one_against_rest,
     solve_trust_region_problem, new_trust_region_start, objective_of<l2_lr_fun>, dual_loss::hinge,
     nullptr, nullptr},
    {L2LOSS_SVM_DUAL, "L2LOSS_SVM_DUAL", "L2-loss support vector machines (dual)",
     solver_family::dual_coordinate_descent, 0.01, false, column_rule::one_for_two_classes, 0,
     problem_shape::one_against_rest, solve_dual_problem, new_dual_start, nullptr,
     dual_loss::squared_hinge, nullptr, nullptr},
    {L2LOSS_SVM, "L2LOSS_SVM", "L2-loss support vector machines (primal)",
     solver_family::trust_region, 0.01, false, column_rule::one_for_two_classes, 6,
     problem_shape::one_against_rest, solve_trust_region_problem, new_trust_region_start,
     objective_of<l2loss_svm_fun>, dual_loss::hinge, nullptr, nullptr},
    {L1LOSS_SVM_DUAL, "L1LOSS_SVM_DUAL", "L1-loss support vector machines (dual)",
     solver_family::dual_coordinate_descent, 0.01, false, column_rule::one_for_two_classes, 0,
     problem_shape::one_against_rest, solve_dual_problem, new_dual_start, nullptr, dual_loss::hinge,
     nullptr, nullptr},
    {MCSVM_CS, "MCSVM_CS", "multi-class support vector machines from Crammer and Singer",
     solver_family::crammer_singer, 0.01, false, column_rule::one_per_class, 0,
     problem_shape::all_classes, solve_crammer_singer_problem, new_crammer_singer_start, nullptr,
     dual_loss::hinge, nullptr, nullptr},
    {L2_LS, "L2_LS", "L2 regularized least squares", solver_family::trust_region, 0.01, false,
     column_rule::one_for_two_classes, 6, problem_shape::one_against_rest,
     solve_trust_region_problem, new_trust_region_start, objective_of<l2_ls_fun>, dual_loss::hinge,
     nullptr, nullptr},
    {L2_EXP, "L2_EXP", "L2 exponential loss", solver_family::trust_region, 0.01, false,
     column_rule::one_for_two_classes, 6, problem_shape::one_against_rest,
     solve_trust_region_problem, new_trust_region_start, objective_of<l2_exp_fun>, dual_loss::hinge,
     nullptr, nullptr},
    {L1_LR, "L1_LR", "L1-regularized logistic regression", solver_family::l1_coordinate_descent,
     0.01, true, column_rule::one_for_two_classes, 4, problem_shape::one_against_rest,
     solve_l1_problem, new_l1_start, nullptr, dual_loss::hinge, l1_logistic_entry,
     l1_logistic_start_cost},
    {L1_L2LOSS_SVM, "L1_L2LOSS_SVM", "L1-regularized L2-loss support vector machines",
     solver_family::l1_coordinate_descent, 0.01, false, column_rule::one_for_two_classes, 2,
     problem_shape::one_against_rest, solve_l1_problem, new_l1_start, nullptr, dual_loss::hinge,
     solve_l1_svm, l1_svm_smallest_cost},
    // eps 0.01, as the other types': the tolerance is scaled to the centred
    // targets' gradient at 0 (regression_tolerance, core/training.h). At 0.01
    // the training mean squared error was within 1% of the optimum's and the
    // objective within 5e-5 .. 2.8e-3 of it, on the names rows' lengths (mean
    // 6, raw and centred) and on data/sotu.svm, p 0, 0.1, 0.5; at 0.1 up to
    // 2.7 times the optimum's error, too far.
    {L2R_L2LOSS_SVR, "L2R_L2LOSS_SVR", "L2-loss support vector regression (primal)",
     solver_family::trust_region, 0.01, false, column_rule::one_column, 6,
     problem_shape::regression, solve_trust_region_problem, new_trust_region_start,
     objective_of<l2r_l2_svr_fun>, dual_loss::hinge, nullptr, nullptr},
    // The regression duals' default -e 0.01, as the other types': their rule
    // stops at eps / 10 of the subgradient's 1-norm at 0 (svr_dual.h). On
    // the names data at 0.01 the dual objective was within 3e-6 .. 2e-4 of
    // the optimum (C from 1 to 64) in 13 to 48 passes; at 0.1 within 1e-2,
    // and the L2 loss's primal at C = 64 half its value off, too far.
    {L2R_L2LOSS_SVR_DUAL, "L2R_L2LOSS_SVR_DUAL", "L2-loss support vector regression (dual)",
     solver_family::svr_dual_coordinate_descent, 0.01, false, column_rule::one_column, 0,
     problem_shape::regression, solve_svr_dual_problem, new_svr_dual_start, nullptr,
     dual_loss::squared_hinge, nullptr, nullptr},
    {L2R_L1LOSS_SVR_DUAL, "L2R_L1LOSS_SVR_DUAL", "L1-loss support vector regression (dual)",
     solver_family::svr_dual_coordinate_descent, 0.01, false, column_rule::one_column, 0,
     problem_shape::regression, solve_svr_dual_problem, new_svr_dual_start, nullptr,
     dual_loss::hinge, nullptr, nullptr},
};

const int solver_kind_count = sizeof solver_kinds / sizeof solver_kinds[0];

const solver_kind_info* find_solver_kind(int type) {
  for (const solver_kind_info& kind : solver_kinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

const solver_kind_info* find_solver_kind(const char* name) {
  for (const solver_kind_info& kind : solver_kinds)
    if (std::strcmp(kind.name, name) == 0) return &kind;
  return nullptr;
}

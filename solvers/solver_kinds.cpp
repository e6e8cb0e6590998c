#include "solvers/solver_kinds.h"

#include <cstring>

// The trust-region solver's vectors of the problem's dimension: s, r, the
// trial point, g, d and Hd. The duals keep per-sample values only.
const solver_kind_info solver_kinds[] = {
    {L2_LR, "L2_LR", "L2 logistic regression", solver_family::trust_region, 0.01, true,
     column_rule::one_for_two_classes, 6},
    {L2LOSS_SVM_DUAL, "L2LOSS_SVM_DUAL", "L2-loss support vector machines (dual)",
     solver_family::dual_coordinate_descent, 0.01, false, column_rule::one_for_two_classes, 0},
    {L2LOSS_SVM, "L2LOSS_SVM", "L2-loss support vector machines (primal)",
     solver_family::trust_region, 0.01, false, column_rule::one_for_two_classes, 6},
    {L1LOSS_SVM_DUAL, "L1LOSS_SVM_DUAL", "L1-loss support vector machines (dual)",
     solver_family::dual_coordinate_descent, 0.01, false, column_rule::one_for_two_classes, 0},
    {MCSVM_CS, "MCSVM_CS", "multi-class support vector machines from Crammer and Singer",
     solver_family::crammer_singer, 0.01, false, column_rule::one_per_class, 0},
    {L2_LS, "L2_LS", "L2 regularized least squares", solver_family::trust_region, 0.01, false,
     column_rule::one_for_two_classes, 6},
    {L2_EXP, "L2_EXP", "L2 exponential loss", solver_family::trust_region, 0.01, false,
     column_rule::one_for_two_classes, 6},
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

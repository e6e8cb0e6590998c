// What each solver type is, in one table: everything outside the solvers
// themselves that depends on the type (the training dispatch, the memory
// estimate, the option defaults, the probability rule, the classifier file's
// and the model struct's type checks, the usage texts' type list, the tests)
// reads it here. A new type is one row plus its solver.
#pragma once

enum solver_kind {
  L2_LR = 0,
  L2LOSS_SVM_DUAL = 1,
  L2LOSS_SVM = 2,
  L1LOSS_SVM_DUAL = 3,
  MCSVM_CS = 4,
  L2_LS = 5,
  L2_EXP = 6,
};

// How a type minimises, which decides its stopping rule, its warm start and
// the memory it needs beyond the weights.
enum class solver_family {
  trust_region,             // Newton on a smooth primal; stops on the gradient norm
  dual_coordinate_descent,  // a two-class box-constrained dual; stops on the projected gradient
  crammer_singer,           // the multi-class dual; stops on the largest violation
};

// How many weight columns a model of nr_class classes has.
enum class column_rule {
  one_for_two_classes,  // a single column scores the first label against the second
  one_per_class,        // a column per class, two classes included
};

struct solver_kind_info {
  int type;             // the -s number
  const char* name;     // the classifier text file's solver_type
  const char* summary;  // the usage texts' line, after "<type> -- "
  solver_family family;
  double default_eps;  // -e when not given
  bool probabilities;  // whether -b 1 can turn its scores into probabilities
  column_rule columns;
  // Weight-length vectors one problem's solver holds besides the model's
  // columns (the memory refusal counts them).
  int work_vectors;
};

extern const solver_kind_info solver_kinds[];
extern const int solver_kind_count;

// The row of a type, or nullptr for a number no type has.
const solver_kind_info* find_solver_kind(int type);
// The row whose file name is name, or nullptr.
const solver_kind_info* find_solver_kind(const char* name);

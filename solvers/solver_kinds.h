// What each solver type is, in one table: everything outside the solvers
// themselves that depends on the type (the training dispatch, the memory
// estimate, the option defaults, the probability rule, the classifier file's
// and the model struct's type checks, the usage texts' type list, the tests)
// reads it here. A new type is one row plus its solver.
#pragma once

#include <memory>

// What the rows point at (solve_problem.h, svm_dual.h, function.h,
// row_blocks.h); declared only, since those headers include this one.
struct sample_set;
struct solve_problem;
struct solve_summary;
struct family_start;
struct solver_kind_info;
struct column_view;
struct solve_context;
class function;
class row_block_executor;
enum class dual_loss;

enum solver_kind {
  L2_LR = 0,
  L2LOSS_SVM_DUAL = 1,
  L2LOSS_SVM = 2,
  L1LOSS_SVM_DUAL = 3,
  MCSVM_CS = 4,
  L2_LS = 5,
  L2_EXP = 6,
  L1_LR = 7,
  L1_L2LOSS_SVM = 8,
  L2R_L2LOSS_SVR = 9,
  L2R_L2LOSS_SVR_DUAL = 10,
  L2R_L1LOSS_SVR_DUAL = 11,
};

// How a type minimises, which decides its stopping rule, its warm start and
// the memory it needs beyond the weights.
enum class solver_family {
  trust_region,             // Newton on a smooth primal; stops on the gradient norm
  dual_coordinate_descent,  // a two-class box-constrained dual; stops on the projected gradient
  crammer_singer,           // the multi-class dual; stops on the largest violation
  // The L1-regularised primal by coordinate descent over the features;
  // stops on the minimum-norm subgradient relative to its value at w = 0.
  l1_coordinate_descent,
  // Support-vector regression's dual, box-constrained or not, by coordinate
  // descent over the samples; stops on the projected gradient.
  svr_dual_coordinate_descent,
};

// Which problems a training of nr_class classes solves.
enum class problem_shape {
  one_against_rest,  // two classes: one problem; otherwise one per class against the others
  all_classes,       // one problem over every class, labelled by class numbers
  regression,        // one problem on the samples' real targets; the set has no classes
};

// A family's solve entry: problem into w, from start and into it when start
// is not null (solve_problem.h).
using solve_entry = solve_summary (*)(const solver_kind_info& kind, const solve_problem& problem,
                                      family_start* start, double* w);
// A family's warm-start entry: a fresh state, from which the first solve is cold.
using start_entry = std::unique_ptr<family_start> (*)();
// The trust-region family's per-type choice: its primal objective over a
// problem labelled +1/-1, or over a regression problem's targets with its one
// cost in positive_cost and its zone p, which the classification objectives
// ignore (primal_objectives.h).
using objective_entry = std::unique_ptr<function> (*)(const sample_set* samples,
                                                      double positive_cost, double negative_cost,
                                                      row_block_executor* blocks, double p);

// The L1 family's per-type choice: its solver over a problem labelled +1/-1,
// the samples by feature in view, from w and into it (l1_logistic.h, l1_svm.h).
using l1_solver_entry = solve_summary (*)(const solve_context& context, const sample_set& set,
                                          const column_view& view, double positive_cost,
                                          double negative_cost, double eps, double* w,
                                          row_block_executor* blocks);

// The L1 family's start of a regularisation path for one problem labelled
// +1/-1 with those cost factors: the smallest C whose optimum is not w = 0,
// +infinity when no C moves w (l1_logistic_start_cost, l1_svm_smallest_cost).
using l1_start_cost_entry = double (*)(const sample_set& set, const column_view& view,
                                       double positive_factor, double negative_factor);

// How many weight columns a model of nr_class classes has.
enum class column_rule {
  one_for_two_classes,  // a single column scores the first label against the second
  one_per_class,        // a column per class, two classes included
  one_column,           // a regression model: one column, no classes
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
  problem_shape shape;
  solve_entry solve;
  start_entry new_start;
  // The per-type choice the family's entry reads; the other families' rows
  // leave it null (objective) or at hinge (loss), unread.
  objective_entry objective;          // trust region: the primal objective
  dual_loss loss;                     // two-class dual: the loss
  l1_solver_entry l1_solver;          // L1 coordinate descent: the solver of the type's loss
  l1_start_cost_entry l1_start_cost;  // L1 coordinate descent: where the type's -C path starts
};

extern const solver_kind_info solver_kinds[];
extern const int solver_kind_count;

// The row of a type, or nullptr for a number no type has.
const solver_kind_info* find_solver_kind(int type);
// The row whose file name is name, or nullptr.
const solver_kind_info* find_solver_kind(const char* name);

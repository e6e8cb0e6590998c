#include "core/training_options.h"

#include <cfloat>

void set_default_options(train_options* options) {
  set_option_defaults(option_target{options, nullptr});
  options->column_format = false;  // train's 'col', not an option
}

option_walk walk_option_tokens(train_options* options, front_end end, int count,
                               const char* const* tokens) {
  return walk_option_table(end, option_target{options, nullptr}, count, tokens);
}

void set_default_tolerance(train_options* options) {
  // "Not given" is +infinity, so an -e value that overflows to +infinity
  // (1e999) counts as not given as well.
  solver_params& params = options->params;
  const solver_kind_info* kind = find_solver_kind(params.solver_type);
  if (params.eps > DBL_MAX && kind != nullptr) params.eps = kind->default_eps;
}

#include "core/training_options.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Appends one (label, factor) pair. Each array is reassigned as soon as its
// realloc succeeds, so on a failure both blocks stay owned by the parameters.
void append_cost_factor(solver_params* params, int label, double factor) {
  std::size_t count = static_cast<std::size_t>(params->weight_count) + 1;
  void* labels = std::realloc(params->weight_labels, count * sizeof(int));
  if (labels == nullptr) throw std::bad_alloc();
  params->weight_labels = static_cast<int*>(labels);
  void* factors = std::realloc(params->weights, count * sizeof(double));
  if (factors == nullptr) throw std::bad_alloc();
  params->weights = static_cast<double*>(factors);
  params->weight_labels[count - 1] = label;
  params->weights[count - 1] = factor;
  params->weight_count = static_cast<int>(count);
}

}  // namespace

void set_default_options(train_options* options) {
  options->params.solver_type = L2LOSS_SVM;
  options->params.eps = std::numeric_limits<double>::infinity();
  options->params.C = 1;
  options->params.weight_count = 0;
  options->params.weight_labels = nullptr;
  options->params.weights = nullptr;
  options->column_format = false;
  options->cv_enabled = false;
  options->fold_count = 0;
  options->bias = 1;
}

option_status apply_option_tokens(train_options* options, int count, const char* const* tokens) {
  for (int i = 0; i < count; i += 2) {
    const char* option = tokens[i];
    if (option[0] != '-') break;
    if (i + 1 >= count) return option_status::missing_value;
    const char* value = tokens[i + 1];
    switch (option[1]) {
      case 's':
        options->params.solver_type = std::atoi(value);
        break;
      case 'c':
        options->params.C = std::atof(value);
        break;
      case 'e':
        options->params.eps = std::atof(value);
        break;
      case 'B':
        options->bias = std::atof(value);
        break;
      case 'w':
        append_cost_factor(&options->params, std::atoi(option + 2), std::atof(value));
        break;
      case 'v':
        options->cv_enabled = true;
        options->fold_count = std::atoi(value);
        if (options->fold_count < 2) return option_status::bad_fold_count;
        break;
      default:
        return option_status::unknown_option;
    }
  }
  return option_status::ok;
}

void set_default_tolerance(train_options* options) {
  // "Not given" is +infinity, so an -e value that overflows to +infinity
  // (1e999) counts as not given as well.
  solver_params& params = options->params;
  bool known_type = params.solver_type >= L2_LR && params.solver_type <= L2_EXP;
  if (params.eps > DBL_MAX && known_type) params.eps = 0.01;
}

bool bias_is_usable(double bias) { return !std::isnan(bias) && bias != HUGE_VAL; }

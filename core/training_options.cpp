#include "core/training_options.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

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

enum class value_use { none, required, optional };

// Letters not in the grammar need a value too: "-x" as the last token has
// always been a missing value (usage text only), "-x 1" an unknown option.
value_use value_use_of(char letter) {
  switch (letter) {
    case 'q':
      return value_use::none;
    case 'C':
      return value_use::optional;
    default:
      return value_use::required;
  }
}

// For an option whose value is optional: whether the next token is its value
// rather than an option or the caller's first word.
bool optional_value_present(char letter, const char* next) {
  return letter == 'C' && next[0] != '-' && std::strchr(next, ':') != nullptr;
}

// One side of -C's low:high: empty (not given, 0) or a finite number above 0.
option_status read_cost_end(const std::string& text, double* end) {
  *end = 0;
  if (text.empty()) return option_status::ok;
  if (!read_real_value(text.c_str(), end)) return option_status::not_a_number;
  return std::isfinite(*end) && *end > 0 ? option_status::ok : option_status::bad_cost_range;
}

option_status read_cost_range(const char* value, train_options* options) {
  options->search_cost = true;
  options->search_low = options->search_high = 0;
  if (value == nullptr) return option_status::ok;
  const std::string range(value);
  const std::size_t colon = range.find(':');
  option_status status = read_cost_end(range.substr(0, colon), &options->search_low);
  if (status == option_status::ok)
    status = read_cost_end(range.substr(colon + 1), &options->search_high);
  if (status != option_status::ok) return status;
  const bool both = options->search_low > 0 && options->search_high > 0;
  return both && options->search_low > options->search_high ? option_status::bad_cost_range
                                                            : option_status::ok;
}

option_status from_whole(whole_value read) {
  switch (read) {
    case whole_value::ok:
      return option_status::ok;
    case whole_value::not_a_number:
      return option_status::not_a_number;
    case whole_value::not_decimal:
      return option_status::not_decimal;
    case whole_value::out_of_range:
    default:
      return option_status::out_of_range;
  }
}

option_status read_whole(const char* value, int* field) {
  whole_value read = read_whole_value(value, field);
  return read == whole_value::ok ? option_status::ok : from_whole(read);
}

option_status read_real(const char* value, double* field) {
  return read_real_value(value, field) ? option_status::ok : option_status::not_a_number;
}

// value is nullptr for a flag. *in_label tells a fault in the label of -wN
// from one in its value.
option_status apply_option(train_options* options, const char* option, const char* value,
                           bool* in_label) {
  switch (option[1]) {
    case 's':
      return read_whole(value, &options->params.solver_type);
    case 'c':
      return read_real(value, &options->params.C);
    case 'e':
      return read_real(value, &options->params.eps);
    case 'B':
      return read_real(value, &options->bias);
    case 'w': {
      int label = 0;  // "-w f": no label written, label 0 as atoi("") gave
      if (option[2] != '\0') {
        whole_value read = read_whole_value(option + 2, &label);
        *in_label = read != whole_value::ok;
        if (*in_label) return from_whole(read);
      }
      double factor;
      if (!read_real_value(value, &factor)) return option_status::not_a_number;
      append_cost_factor(&options->params, label, factor);
      return option_status::ok;
    }
    case 'v': {
      options->cv_enabled = true;
      options->fold_count = 0;
      whole_value read = read_whole_value(value, &options->fold_count);
      if (read != whole_value::ok) return from_whole(read);
      return options->fold_count < 2 ? option_status::bad_fold_count : option_status::ok;
    }
    case 'n':
      return read_thread_count(value, &options->nr_thread);
    case 'q':
      options->quiet = true;
      return option_status::ok;
    case 'C':
      return read_cost_range(value, options);
    case 'o':
      options->result_path = value;
      return option_status::ok;
    default:
      return option_status::unknown_option;
  }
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
  options->quiet = false;
  options->nr_thread = 0;
  options->search_cost = false;
  options->search_low = 0;
  options->search_high = 0;
  options->result_path = nullptr;
}

option_walk walk_option_tokens(train_options* options, int count, const char* const* tokens) {
  option_walk walk{option_status::ok, 0, nullptr, nullptr, false, nullptr};
  const char* bare_option = nullptr;
  int i = 0;
  while (i < count && tokens[i][0] == '-') {
    walk.option = tokens[i];
    walk.value = nullptr;
    value_use use = value_use_of(walk.option[1]);
    bool has_value =
        use == value_use::required || (use == value_use::optional && i + 1 < count &&
                                       optional_value_present(walk.option[1], tokens[i + 1]));
    if (has_value && i + 1 >= count) {
      walk.status = option_status::missing_value;
      walk.next = i;
      return walk;
    }
    if (has_value) walk.value = tokens[i + 1];
    i += has_value ? 2 : 1;
    walk.status = apply_option(options, walk.option, walk.value, &walk.in_label);
    if (walk.status != option_status::ok) {
      walk.next = i;
      return walk;
    }
    bare_option = has_value ? nullptr : walk.option;
  }
  return option_walk{option_status::ok, i, nullptr, nullptr, false, bare_option};
}

option_status apply_option_tokens(train_options* options, int count, const char* const* tokens) {
  return walk_option_tokens(options, count, tokens).status;
}

void set_default_tolerance(train_options* options) {
  // "Not given" is +infinity, so an -e value that overflows to +infinity
  // (1e999) counts as not given as well.
  solver_params& params = options->params;
  const solver_kind_info* kind = find_solver_kind(params.solver_type);
  if (params.eps > DBL_MAX && kind != nullptr) params.eps = kind->default_eps;
}

bool bias_is_usable(double bias) { return !std::isnan(bias) && bias != HUGE_VAL; }

/*
 * Describes the command-line options as rows of one table and reads an option list by that table.
 * set_option_defaults must run first: it fills the target's fields and clears the class factor
 * arrays that the walk then grows. walk_option_table takes tokens from the left, finds the row for
 * the letter and the calling front end, decides whether the next token is its value, and lets
 * apply_row store it through the row's field accessors. The first failing option ends the walk;
 * options that are read only to be refused, and words left over, are judged once the loop is
 * through.
 */
#include "core/option_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/prediction_rules.h"
#include "core/training_options.h"

namespace {

// One bit per front end, to be combined into the masks of a row: the front ends that take the
// option, and those that read it along with its value but refuse it when the walk is over, as
// train does with -o.
constexpr unsigned train = front_end_bit(front_end::train);
constexpr unsigned kelp_train = front_end_bit(front_end::kelp_train);
constexpr unsigned predict = front_end_bit(front_end::predict);
constexpr unsigned kelp_predict = front_end_bit(front_end::kelp_predict);
constexpr unsigned trainings = train | kelp_train;
// Marks a real option as not given. set_option_defaults stores it like any other default, so the
// tolerance is infinite until a default for the solver type replaces it.
constexpr double not_given = std::numeric_limits<double>::infinity();

using target = const option_target&;

}  // namespace

// clang-format off
const option_row option_table[] = {
    // The training options, in the order of the usage texts.
    {'s', option_kind::whole, trainings, 0,
     {[](target t) { return &t.training->params.solver_type; }, nullptr, nullptr, nullptr},
     L2LOSS_SVM,
     "-s type : set type of solver (default {default})\n{types}", nullptr},
    {'c', option_kind::real, trainings, 0,
     {nullptr, [](target t) { return &t.training->params.C; }, nullptr, nullptr},
     1,
     "-c cost : set the parameter C (default {default})\n", nullptr},
    // The regression types' insensitive zone; given with another type it is
    // refused (training_options_problem), hence the flag.
    {'p', option_kind::real, trainings, 0,
     {nullptr, [](target t) { return &t.training->params.p; },
      [](target t) { return &t.training->p_given; }, nullptr},
     0.1,
     "-p epsilon : set the epsilon in loss function of support vector regression (default "
     "{default})\n"
     "\t-s {regression types} only; with -s {regression primal types}, -p 0 is ridge regression\n",
     nullptr},
    // Not given: set_default_tolerance gives the type's own.
    {'e', option_kind::real, trainings, 0,
     {nullptr, [](target t) { return &t.training->params.eps; }, nullptr, nullptr},
     not_given,
     "-e epsilon : set tolerance of termination criterion (default 0.01)\n"
     "\t-s {primal types}\n"
     "\t\t|f'(w)|_2 <= eps*min(pos,neg)/l*|f'(w0)|_2,\n"
     "\t\twhere f is the primal function\n"
     "\t-s {dual types}\n"
     "\t\tDual maximal violation <= eps\n"
     "\t-s {l1 types}\n"
     "\t\t|g(w)|_1 <= eps*|g(0)|_1 (-s 8: eps/4), g the minimum-norm subgradient\n"
     "\t-s {regression primal types}\n"
     "\t\t|f'(w)|_2 <= eps*min(|f'(w0)|_2, |fc'(w0)|_2), where f is the primal function\n"
     "\t\tand fc the same with the targets less their mean\n"
     "\t-s {regression dual types}\n"
     "\t\t|g(beta)|_1 <= eps/10*|g(0)|_1, g the minimum-norm subgradient of the dual\n",
     // train's lines were written for types 0 to 4 and name only those.
     "-e epsilon : set tolerance of termination criterion\n"
     "\t-s 0 and 2\n"
     "\t\t|f'(w)|_2 <= eps*min(pos,neg)/l*|f'(w0)|_2,\n"
     "\t\twhere f is the primal function, (default 0.01)\n"
     "\t-s 1, 3, and 4\n"
     "\t\tDual maximal violation <= eps; similar to dunvik (default 0.01)\n"
     "\t-s {l1 types}\n"
     "\t\t|g(w)|_1 <= eps*|g(0)|_1 (-s 8: eps/4), g the minimum-norm subgradient (default "
     "0.01)\n"
     "\t-s {regression primal types}\n"
     "\t\t|f'(w)|_2 <= eps*min(|f'(w0)|_2, |fc'(w0)|_2), where f is the primal function\n"
     "\t\tand fc the same with the targets less their mean (default 0.01)\n"
     "\t-s {regression dual types}\n"
     "\t\t|g(beta)|_1 <= eps/10*|g(0)|_1, g the minimum-norm subgradient of the dual (default "
     "0.01)\n"},
    {'B', option_kind::real, trainings, 0,
     {nullptr, [](target t) { return &t.training->bias; }, nullptr, nullptr},
     1,
     "-B bias : if bias >= 0, instance x becomes [x; bias]; if < 0, no bias term added (default "
     "{default})\n"
     "\tthe bias weight is penalised as the others are, in ||w||_1 for -s {l1 types}\n",
     nullptr},
    {'w', option_kind::class_factor, trainings, 0, {nullptr, nullptr, nullptr, nullptr}, 0,
     "-wi weight : weights adjust the parameter C of class i (-w1 2 doubles C for label 1)\n"
     "\tclassification types only, not -s {regression types}\n",
     "-wi weight: weights adjust the parameter C of different classes (see README for details)\n"
     "\tclassification types only, not -s {regression types}\n"},
    {'v', option_kind::fold_count, trainings, 0,
     {[](target t) { return &t.training->fold_count; }, nullptr,
      [](target t) { return &t.training->cv_enabled; }, nullptr},
     0,
     "-v n : n-fold cross validation mode (no model file is written)\n"
     "\t-s {regression types}: the mean squared error (and squared correlation coefficient)\n",
     "-v n: n-fold cross validation mode\n"
     "\t[accuracy, labels, scores] = train(...) also gives each sample's out-of-fold label and "
     "scores\n"
     "\t-s {regression types}: the mean squared error for the accuracy, each sample's "
     "out-of-fold predicted value\n"
     "\tfor its label\n"},
    // train returns the out-of-fold results instead of writing them.
    {'o', option_kind::text, kelp_train, train,
     {nullptr, nullptr, nullptr, [](target t) { return &t.training->result_path; }},
     0,
     "-o file : with -v, write each sample's out-of-fold label and scores to file\n", nullptr},
    // train takes these as the name-value arguments 'Weights' and 'Folds'.
    {'W', option_kind::text, kelp_train, 0,
     {nullptr, nullptr, nullptr, [](target t) { return &t.training->weight_path; }},
     0,
     "-W file : instance weights, one per line (C of instance i is C times its class weight\n"
     "\ttimes line i)\n", nullptr},
    {'F', option_kind::text, kelp_train, 0,
     {nullptr, nullptr, nullptr, [](target t) { return &t.training->fold_path; }},
     0,
     "-F file : folds of your own, one positive whole number per line, for -v, -o, -C and -b 1\n"
     "\t(instead of the random split; without -v, -C or -b 1: cross validation over them)\n",
     nullptr},
    {'C', option_kind::cost_range, trainings, 0, {nullptr, nullptr, nullptr, nullptr}, 0,
     "-C [low:high] : search C over low, 2*low, ..., high by cross validation (the folds of -v n,\n"
     "\tdefault 5; low derived from the data and high 1024 unless given); no model file is "
     "written\n"
     "\t-s {l1 types}: a path from the first cost with a non-zero weight up to max(1024, "
     "1024*low),\n"
     "\teach cost warm-started and printed with its non-zero weights\n"
     "\t-s {regression types}: the cost with the smallest cross-validation mean squared error\n",
     "-C [low:high]: search C over low, 2*low, ..., high by cross validation (the folds of -v n, "
     "default 5;\n"
     "\tlow derived from the data and high 1024 unless given); best = [C, accuracy], [best, "
     "table] = train(...)\n"
     "\t-s {l1 types}: a path from the first cost with a non-zero weight up to max(1024, "
     "1024*low), each cost\n"
     "\twarm-started, the table's third column its non-zero weights\n"
     "\t-s {regression types}: the cost with the smallest cross-validation mean squared error, "
     "best = [C, MSE]\n"},
    // Platt's sigmoids for the types without probabilities of their own.
    {'b', option_kind::whole, trainings, 0,
     {[](target t) { return &t.training->probability; }, nullptr, nullptr, nullptr},
     0,
     "-b probability_estimates : whether to train for probability estimates, 0 or 1 (default "
     "{default});\n"
     "\ttypes 1 to 6 and 8 fit sigmoids to 5-fold out-of-fold decision values; not with "
     "-v or -C\n"
     "\tclassification types only, not -s {regression types}\n",
     "-b probability_estimates: whether to train for probability estimates, 0 or 1 (default "
     "{default});\n"
     "\ttypes 1 to 6 and 8 fit sigmoids to 5-fold out-of-fold decision values; not with "
     "-v or -C\n"
     "\tclassification types only, not -s {regression types}\n"},
    // 0, not given: the serial mode.
    {'n', option_kind::thread_count, trainings, 0,
     {[](target t) { return &t.training->nr_thread; }, nullptr, nullptr, nullptr},
     0,
     "-n threads : parallel mode with this many threads, 1 to 1024 (default: serial mode)\n",
     "-n threads: parallel mode with this many threads, 1 to 1024 (default: serial mode)\n"},
    // train tells names from numbers by the labels' own type.
    {'N', option_kind::flag, kelp_train, 0,
     {nullptr, nullptr, [](target t) { return &t.training->class_names; }, nullptr},
     0,
     "-N : labels are class names, any text without white space (the model keeps them)\n"
     "\tclassification types only: -s {regression types} read real targets\n",
     nullptr},
    {'q', option_kind::flag, trainings, 0,
     {nullptr, nullptr, [](target t) { return &t.training->quiet; }, nullptr},
     0,
     "-q : quiet mode (no solver progress)\n", nullptr},

    // The prediction options.
    {'b', option_kind::whole, predict | kelp_predict, 0,
     {[](target t) { return &t.prediction->probability; }, nullptr, nullptr, nullptr},
     0,
     "-b probability_estimates : whether to output probability estimates, 0 or 1 (default "
     "{default});\n"
     "\tfor logistic regression models (-s 0 and 7) and models trained with -b 1\n",
     "-b probability_estimates: whether to predict probability estimates, 0 or 1 (default "
     "{default})\n"},
    {'d', option_kind::whole, kelp_predict, 0,
     {[](target t) { return &t.prediction->decision; }, nullptr, nullptr, nullptr},
     0,
     "-d decision_values : whether to output decision values, 0 or 1 (default {default});\n"
     "\tevery model type\n", nullptr},
    // 0, not given: one thread.
    {'n', option_kind::thread_count, kelp_predict, 0,
     {[](target t) { return &t.prediction->nr_thread; }, nullptr, nullptr, nullptr},
     0,
     "-n threads : read the test file with this many threads, 1 to 1024 (default 1)\n", nullptr},
};
// clang-format on

const int option_row_count = sizeof option_table / sizeof option_table[0];

namespace {

// Appends one (label, factor) pair. Each array is reassigned as soon as its
// realloc succeeds, so on a failure both blocks stay owned by the parameters.
void append_cost_factor(solver_params* params, int label, double factor) {
  // The size after the append. weight_count itself changes only in the last line, so if either
  // realloc throws, the count still describes pairs that are complete in both arrays. For the
  // first pair the pointers are null and realloc allocates, which is why set_option_defaults must
  // have cleared them.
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

// One side of -C's low:high: empty (not given, 0) or a finite number above 0.
option_status read_cost_end(const std::string& text, double* end) {
  *end = 0;
  // An end left at 0 tells read_cost_range that this side was not given. A typed 0 is refused
  // below, so the two cannot be confused.
  if (text.empty()) return option_status::ok;
  if (!read_real_value(text.c_str(), end)) return option_status::not_a_number;
  // Refuses infinity, NaN, 0 and negative costs as a bad range, not as a text that is no number.
  return std::isfinite(*end) && *end > 0 ? option_status::ok : option_status::bad_cost_range;
}

// Reads the range of -C: "0.5:8" gives low 0.5 and high 8, ":64" only the high end, and ":"
// neither, the same as no range at all. The search is switched on and both ends are cleared before
// anything is read, so a second -C keeps nothing of the first one's range.
option_status read_cost_range(const char* value, train_options* options) {
  options->search_cost = true;
  options->search_low = options->search_high = 0;
  if (value == nullptr) return option_status::ok;
  const std::string range(value);
  // takes_value_token hands over only a text that holds a ':', so the position is real. The two
  // substr calls depend on it: without a colon both would take the whole text.
  const std::size_t colon = range.find(':');
  option_status status = read_cost_end(range.substr(0, colon), &options->search_low);
  // The high end is read only if the low end was good, so the status is that of the first fault
  // from the left.
  if (status == option_status::ok)
    status = read_cost_end(range.substr(colon + 1), &options->search_high);
  if (status != option_status::ok) return status;
  // The ends are compared only when both were given. Otherwise "4:" would count as reversed, its
  // missing high end being 0. Equal ends are allowed.
  const bool both = options->search_low > 0 && options->search_high > 0;
  return both && options->search_low > options->search_high ? option_status::bad_cost_range
                                                            : option_status::ok;
}

// Carries the number reader's result over to the walk's own status. A value this switch does not
// list counts as out of range, so it can never pass as ok.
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

// -wN f. *in_label tells a fault in the label N from one in the factor f.
option_status read_class_factor(const char* option, const char* value, solver_params* params,
                                bool* in_label) {
  int label = 0;  // "-w f": no label written, label 0 as atoi("") gave
  // The label is the rest of the option token itself: "-w3" leaves "3", and "-w-1" leaves "-1".
  if (option[2] != '\0') {
    whole_value read = read_whole_value(option + 2, &label);
    *in_label = read != whole_value::ok;
    // The label is judged before the factor, so with both of them bad the label is the one
    // reported.
    if (*in_label) return from_whole(read);
  }
  double factor;
  if (!read_real_value(value, &factor)) return option_status::not_a_number;
  // Pairs are appended without looking for the label among the earlier ones: "-w1 2 -w1 3" stores
  // two pairs for label 1, in the order given.
  append_cost_factor(params, label, factor);
  return option_status::ok;
}

// value is nullptr for a flag and for -C without a range. A refused value
// leaves the field as it was, except -v's, whose folds read 0 from then on.
option_status apply_row(const option_row& row, const option_target& target, const char* option,
                        const char* value, bool* in_label) {
  // The row's kind decides which accessors of the field may be called; the others can be null. A
  // new row must therefore supply those its kind uses here and in set_option_defaults.
  const option_field& field = row.field;
  switch (row.kind) {
    case option_kind::flag:
      *field.flag(target) = true;
      return option_status::ok;
    case option_kind::whole:
      return from_whole(read_whole_value(value, field.whole(target)));
    case option_kind::real:
      if (!read_real_value(value, field.real(target))) return option_status::not_a_number;
      // The flag is optional for a real option: -p has one, to tell a typed 0.1 from the default
      // 0.1. It is set only after the number was read.
      if (field.flag != nullptr) *field.flag(target) = true;
      return option_status::ok;
    case option_kind::thread_count:
      return read_thread_count(value, field.whole(target));
    // Keeps the pointer to the token, not a copy of its text, so the tokens must outlive the
    // options.
    case option_kind::text:
      *field.text(target) = value;
      return option_status::ok;
    // The flag goes up before the count is read, so even a refused -v leaves cross-validation
    // marked as asked for. The count is cleared first, so that "-v 5 -v x" does not keep the 5.
    case option_kind::fold_count: {
      *field.flag(target) = true;
      int* folds = field.whole(target);
      *folds = 0;
      whole_value read = read_whole_value(value, folds);
      if (read != whole_value::ok) return from_whole(read);
      // A readable number below 2, such as 1 or -3, gets a status of its own, apart from text that
      // is no whole number.
      return *folds < 2 ? option_status::bad_fold_count : option_status::ok;
    }
    case option_kind::class_factor:
      return read_class_factor(option, value, &target.training->params, in_label);
    case option_kind::cost_range:
      return read_cost_range(value, target.training);
  }
  // Reached only by a kind that has no case above.
  return option_status::unknown_option;
}

// True also for a front end that will refuse the option in the end. Its row must still be found,
// or the walk would stop there as at an unknown letter and miss faults in the options after it.
bool reads(const option_row& row, front_end end) {
  return ((row.taken_by | row.refused_after_walk) & front_end_bit(end)) != 0;
}

// Whether the token after an option is its value. A letter no row has takes
// one too: "-x" as the last token has always been a missing value (usage
// text only), "-x 1" an unknown option.
bool takes_value_token(const option_row* row, int i, int count, const char* const* tokens) {
  if (row == nullptr) return true;
  switch (row->kind) {
    case option_kind::flag:
      return false;
    // In "-C 1:8 data" the range is taken; in "-C data" and "-C -v 5" the next token stays for the
    // walk, and apply_row gets a null value.
    case option_kind::cost_range: {
      // Only a next token that is not an option and holds a ':' is the range.
      if (i + 1 >= count) return false;
      const char* next = tokens[i + 1];
      // The test for '-' comes first, so "-1:4" is left to be read as an option and is not taken
      // for a range.
      return next[0] != '-' && std::strchr(next, ':') != nullptr;
    }
    default:
      return true;
  }
}

}  // namespace

// A letter may have several rows, as b and n do for training and prediction; the front end's bit
// picks the one that applies. The first match wins, so no front end may appear in two rows of the
// same letter. A lone "-" arrives as the letter '\0', which no row has.
const option_row* find_option_row(front_end end, char letter) {
  for (const option_row& row : option_table)
    if (row.letter == letter && reads(row, end)) return &row;
  return nullptr;
}

// Call this before the walk and on options that own no class factors yet, since the arrays'
// pointers are overwritten with null without being freed.
void set_option_defaults(const option_target& target) {
  for (const option_row& row : option_table) {
    // Refused options count as well: train's walk stores the text of -o before refusing it, so
    // that field needs a default too.
    const bool training = ((row.taken_by | row.refused_after_walk) & trainings) != 0;
    // Either half of the target may be null, and its rows are then skipped, because their
    // accessors would dereference it. The cast gives both pointers a common type for the
    // conditional.
    if ((training ? static_cast<void*>(target.training) : target.prediction) == nullptr) continue;
    const option_field& field = row.field;
    switch (row.kind) {
      case option_kind::flag:
        *field.flag(target) = false;
        break;
      case option_kind::whole:
      case option_kind::thread_count:
        *field.whole(target) = static_cast<int>(row.default_value);
        break;
      case option_kind::real:
        *field.real(target) = row.default_value;
        if (field.flag != nullptr) *field.flag(target) = false;
        break;
      case option_kind::text:
        *field.text(target) = nullptr;
        break;
      case option_kind::fold_count:
        *field.flag(target) = false;
        *field.whole(target) = static_cast<int>(row.default_value);
        break;
      case option_kind::class_factor:
        // The starting state append_cost_factor relies on: no pairs, and null pointers that
        // realloc can take.
        target.training->params.weight_count = 0;
        target.training->params.weight_labels = nullptr;
        target.training->params.weights = nullptr;
        break;
      case option_kind::cost_range:
        target.training->search_cost = false;
        target.training->search_low = 0;
        target.training->search_high = 0;
        break;
    }
  }
}

// Returns ok with next at the first token after the options, or the first fault with the option
// and value it concerns. Options before the fault have already been stored in the target. For "-c
// 2 -q data", -c takes two tokens and -q one, so next is 3, the position of "data".
option_walk walk_option_table(front_end end, const option_target& target, int count,
                              const char* const* tokens) {
  option_walk walk{option_status::ok, 0, nullptr, nullptr, false, nullptr};
  const char* bare_option = nullptr;
  const char* refused = nullptr;  // the last option read only to be refused
  int i = 0;
  // Only a token in option position is tested for '-'. A value is stepped over together with its
  // option, so "-B -1" reads -1 as the bias.
  while (i < count && tokens[i][0] == '-') {
    walk.option = tokens[i];
    walk.value = nullptr;
    const option_row* row = find_option_row(end, walk.option[1]);
    const bool has_value = takes_value_token(row, i, count, tokens);
    // Here next stays on the option that lacks its value; for a value that was refused, further
    // down, it already points past both tokens.
    if (has_value && i + 1 >= count) {
      walk.status = option_status::missing_value;
      walk.next = i;
      return walk;
    }
    if (has_value) walk.value = tokens[i + 1];
    i += has_value ? 2 : 1;
    // An unknown letter is reported only after its value was taken, so that the walk can give the
    // value too.
    walk.status = row == nullptr ? option_status::unknown_option
                                 : apply_row(*row, target, walk.option, walk.value, &walk.in_label);
    if (walk.status != option_status::ok) {
      walk.next = i;
      return walk;
    }
    // Remembered instead of reported at once, so that a real fault in a later option comes first:
    // for train, "-o f -v x" fails on -v. With several such options the last one is named.
    if ((row->taken_by & front_end_bit(end)) == 0) refused = walk.option;
    // Holds the last option only if it took no value, and is cleared again by an option that did.
    // "-q data" therefore hands on -q, while "-q -c 1 data" hands on none.
    bare_option = has_value ? nullptr : walk.option;
  }
  // Built afresh so that the last good option and its value do not stay in the result as if they
  // were at fault.
  walk = option_walk{option_status::ok, i, nullptr, nullptr, false, bare_option};
  // A front end whose bit is missing from the mask accepts no words behind its options, so its
  // result passes through one more check, which can replace it.
  if ((words_after_options & front_end_bit(end)) == 0)
    walk = refuse_words_after_options(walk, count, tokens);
  // Comes last and only while the result is still ok, so a complaint about leftover words takes
  // precedence over a refused option.
  if (walk.status == option_status::ok && refused != nullptr)
    walk = option_walk{option_status::unknown_option, i, refused, nullptr, false, nullptr};
  return walk;
}

#include "core/usage_text.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "solvers/solver_kinds.h"

namespace {

constexpr int no_type = -1;

struct usage_layout {
  front_end end;
  const char* head;  // the calling form and the options' heading
  const char* tail;  // what follows the options
  // The first type whose line in the type list opens with three spaces
  // instead of a tab: train's text has had its lines for types 5 and 6 so
  // since those types came, and it is printed as it is.
  int spaced_types_from;
};

const usage_layout layouts[] = {
    {front_end::train,
     "Usage: model = train(training_label_vector, training_instance_matrix, 'planora_options', "
     "'col');\nplanora_options:\n",
     "col:\n\tif 'col' is setted, training_instance_matrix is parsed in column format, otherwise "
     "is in row format\n"
     "name-value arguments, after the options and 'col':\n"
     "\t'Weights', w: instance weights, C of instance i is C times its class weight times w(i)\n"
     "\t'Folds', f: folds of your own (positive whole numbers) for -v, -C and -b 1 instead of "
     "the random split;\n"
     "\twithout -v, -C or -b 1, cross validation over them\n"
     "training_label_vector: numbers, or class names (a cellstr, or a char matrix with one name a "
     "row);\n"
     "\twith -s {regression types}, the real-valued targets\n",
     L2_LS},
    {front_end::kelp_train, "Usage: kelp-train [options] training_file [model_file]\noptions:\n",
     "The model file defaults to the training file's base name followed by .model,\n"
     "in the current directory.\n",
     no_type},
    // predict's text has always ended without a line feed.
    {front_end::predict,
     "Usage: [predicted_label, accuracy, decision_values/prob_estimates] = "
     "predict(testing_label_vector, testing_instance_matrix, model, 'planora_options','col')\n"
     "planora_options:\n",
     "col:\n\tif 'col' is setted testing_instance_matrix is parsed in column format, otherwise is "
     "in row format",
     no_type},
    {front_end::kelp_predict,
     "Usage: kelp-predict [options] test_file model_file output_file\noptions:\n", "", no_type},
};

// "0 -- L2 logistic regression\n" and on, one line per type.
std::string type_list(const usage_layout& layout) {
  std::string lines;
  for (int k = 0; k < solver_kind_count; ++k) {
    const solver_kind_info& kind = solver_kinds[k];
    const bool spaced =
        layout.spaced_types_from != no_type && kind.type >= layout.spaced_types_from;
    lines += spaced ? "   " : "\t";
    lines += std::to_string(kind.type) + " -- " + kind.summary + "\n";
  }
  return lines;
}

// "0, 2, 5 and 6": the types that keep takes, which share one stopping rule
// in the -e lines or one rule of another line.
template <class keep_kind>
std::string types_of_kind(keep_kind keep) {
  std::string list;
  int written = 0;
  for (int k = 0; k < solver_kind_count; ++k) written += keep(solver_kinds[k]);
  int left = written;
  for (int k = 0; k < solver_kind_count; ++k) {
    if (!keep(solver_kinds[k])) continue;
    if (left != written) list += left == 1 ? " and " : ", ";
    list += std::to_string(solver_kinds[k].type);
    --left;
  }
  return list;
}

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The -e lines' groups: the classification types' primal gradient (scaled by
// min(pos,neg)/l), a dual violation, the L1 subgradient; the regression
// types' primal gradient (no sides to scale by) and their dual's
// subgradient; and the regression types as a whole. nullptr for no group.
using kind_test = bool (*)(const solver_kind_info&);
kind_test group_of(const std::string& name) {
  using kind = const solver_kind_info&;
  if (name == "primal types")
    return [](kind k) {
      return k.family == solver_family::trust_region && k.shape != problem_shape::regression;
    };
  if (name == "dual types")
    return [](kind k) {
      return k.family == solver_family::dual_coordinate_descent ||
             k.family == solver_family::crammer_singer;
    };
  if (name == "l1 types")
    return [](kind k) { return k.family == solver_family::l1_coordinate_descent; };
  if (name == "regression primal types")
    return [](kind k) {
      return k.family == solver_family::trust_region && k.shape == problem_shape::regression;
    };
  if (name == "regression dual types")
    return [](kind k) { return k.family == solver_family::svr_dual_coordinate_descent; };
  if (name == "regression types")
    return [](kind k) { return k.shape == problem_shape::regression; };
  return nullptr;
}

// "0.001": the default tolerance the group's types share (a group whose
// types differ needs lines of its own).
std::string default_eps_of(kind_test in_group) {
  const solver_kind_info* first = nullptr;
  for (int k = 0; k < solver_kind_count; ++k) {
    if (!in_group(solver_kinds[k])) continue;
    if (first == nullptr) first = &solver_kinds[k];
    assert(solver_kinds[k].default_eps == first->default_eps);
  }
  assert(first != nullptr);
  return number_text(first->default_eps);
}

// The lines with every {name} replaced by what it stands for; {default} is
// default_value.
std::string expanded(const char* lines, double default_value, const usage_layout& layout) {
  std::string text;
  for (const char* c = lines; *c != '\0'; ++c) {
    if (*c != '{') {
      text += *c;
      continue;
    }
    const char* close = std::strchr(c, '}');
    assert(close != nullptr);
    const std::string name(c + 1, close);
    if (name == "default") {
      text += number_text(default_value);
    } else if (name == "types") {
      text += type_list(layout);
    } else if (kind_test in_group = group_of(name)) {
      text += types_of_kind(in_group);
    } else if (name.rfind("eps of ", 0) == 0 && group_of(name.substr(7)) != nullptr) {
      text += default_eps_of(group_of(name.substr(7)));
    } else {
      assert(false && "a usage line names what the table has not");
    }
    c = close;
  }
  return text;
}

}  // namespace

std::string usage_text(front_end end) {
  const usage_layout* layout = &layouts[0];
  while (layout->end != end) ++layout;
  const bool matlab = end == front_end::train || end == front_end::predict;
  std::string text = layout->head;
  for (int r = 0; r < option_row_count; ++r) {
    const option_row& row = option_table[r];
    if ((row.taken_by & front_end_bit(end)) == 0) continue;
    const char* lines = matlab && row.matlab_help != nullptr ? row.matlab_help : row.tool_help;
    text += expanded(lines, row.default_value, *layout);
  }
  return text + expanded(layout->tail, 0, *layout);
}

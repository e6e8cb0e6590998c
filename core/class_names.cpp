/*
 * Turns text labels into int codes by binary search in a sorted list of distinct names, and turns
 * codes back into text through a model's own label and class_names arrays. A table must be built
 * before labels are encoded, and its names are copied into a model once the model's labels hold
 * those codes. After that the model answers lookups without the table, either by scanning its
 * classes or through a sorted or hashed copy of them.
 */
#include "core/class_names.h"

#include <algorithm>
#include <cstring>
#include <utility>

class_name_table make_class_name_table(const std::vector<std::string>& labels) {
  class_name_table table{labels};
  std::sort(table.names.begin(), table.names.end());
  // unique drops only adjacent repeats, so the sort has to come first: {"b", "a", "b"} becomes
  // {"a", "b"}, and "b" gets code 2.
  table.names.erase(std::unique(table.names.begin(), table.names.end()), table.names.end());
  return table;
}

int class_code(const class_name_table& table, const std::string& name) {
  const auto place = std::lower_bound(table.names.begin(), table.names.end(), name);
  // lower_bound gives the first name not less than the one sought, which may be a different name
  // or the end; the end is tested first because it must not be dereferenced.
  if (place == table.names.end() || *place != name) return 0;
  return static_cast<int>(place - table.names.begin()) + 1;
}

void encode_class_names(const class_name_table& table, const std::vector<std::string>& labels,
                        int* codes) {
  for (std::size_t i = 0; i < labels.size(); ++i) codes[i] = class_code(table, labels[i]);
}

std::string class_name_problem(const std::string& name) {
  if (name.find_first_of("\n\r") != std::string::npos)
    return "holds a line break; class names are one line of text each";
  return "";
}

namespace {

char* copy_text(const std::string& text) {
  char* copy = allocate_array<char>(text.size() + 1);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Gives model the names name_of(k) of its nr_class classes, all or none.
template <class name_source>
void copy_names(classifier* model, name_source&& name_of) {
  const int count = model->nr_class;
  char** names = allocate_array<char*>(static_cast<std::size_t>(count));
  int made = 0;
  try {
    // made counts the finished copies, so a throw part way frees exactly those, and the model gets
    // the array only when it is complete.
    for (; made < count; ++made) names[made] = copy_text(name_of(made));
  } catch (...) {
    for (int k = 0; k < made; ++k) std::free(names[k]);
    std::free(names);
    throw;
  }
  model->class_names = names;
}

}  // namespace

void attach_class_names(classifier* model, const class_name_table& table) {
  copy_names(model, [&](int k) {
    const int code = model->label[k];
    // A label outside 1 to the table's size has no entry to index and gets the empty name.
    const bool known = code >= 1 && code <= static_cast<int>(table.names.size());
    return known ? table.names[code - 1] : std::string();
  });
}

void set_class_names(classifier* model, const std::vector<std::string>& names) {
  copy_names(model, [&](int k) { return names[static_cast<std::size_t>(k)]; });
}

std::string name_of_code(const classifier* model, int code) {
  if (model->class_names == nullptr) return "";
  for (int k = 0; k < model->nr_class; ++k)
    if (model->label[k] == code) return model->class_names[k];
  return "";
}

int code_of_name(const classifier* model, const std::string& name) {
  if (model->class_names == nullptr) return 0;
  for (int k = 0; k < model->nr_class; ++k)
    if (name == model->class_names[k]) return model->label[k];
  return 0;
}

std::vector<int> codes_of_names(const classifier* model, const std::vector<std::string>& names,
                                int* unknown_code) {
  std::vector<std::pair<std::string, int>> classes;
  std::vector<int> labels;
  // Without class names both lists stay empty, so every name gets code 0.
  for (int k = 0; k < model->nr_class && model->class_names != nullptr; ++k) {
    classes.emplace_back(model->class_names[k], model->label[k]);
    labels.push_back(model->label[k]);
  }
  std::sort(classes.begin(), classes.end());
  std::sort(labels.begin(), labels.end());
  // The search steps down from 0 past codes in use: labels {-1, 0, 3} give -2.
  int unknown = 0;  // fewer than 2^31 classes leave one free below 0
  while (std::binary_search(labels.begin(), labels.end(), unknown)) --unknown;
  if (unknown_code != nullptr) *unknown_code = unknown;
  std::vector<int> codes(names.size(), unknown);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only the name part is compared; pairs sort by name first, so the order fits this search.
    const auto place = std::lower_bound(classes.begin(), classes.end(), names[i],
                                        [](const std::pair<std::string, int>& entry,
                                           const std::string& name) { return entry.first < name; });
    if (place != classes.end() && place->first == names[i]) codes[i] = place->second;
  }
  return codes;
}

names_by_code::names_by_code(const classifier* model) {
  // emplace keeps the first entry of a repeated code, matching the first hit of name_of_code's
  // scan.
  for (int k = 0; model->class_names != nullptr && k < model->nr_class; ++k)
    names_.emplace(model->label[k], model->class_names[k]);
}

const std::string& names_by_code::operator()(int code) const {
  const auto found = names_.find(code);
  // The result refers to a string inside this object, so it must not outlive it.
  return found == names_.end() ? none_ : found->second;
}

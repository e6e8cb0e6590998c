// Class names: labels that are text (a cellstr in MATLAB, a names file in the
// shell) rather than numbers.
//
// THE CODES. The solvers train on int labels, so each distinct name gets a
// code: its place, from 1, in the names sorted by byte value (MATLAB's sort of
// a cellstr). The codes therefore do not depend on the order of the instances,
// and -wN names the N-th name in that order. The classes keep the order in
// which they first appear, as numeric labels do; the model's label array holds
// their codes and class_names (solvers/records.h) their names, in that order.
//
// A NAME is any text without a line break (a line feed or a carriage return),
// the empty text included: the classifier text file keeps one name a line.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "solvers/records.h"

// The distinct names, sorted: code k + 1 is names[k].
struct class_name_table {
  std::vector<std::string> names;
};

class_name_table make_class_name_table(const std::vector<std::string>& labels);

// The code of name, or 0 when the table does not hold it (a test label that no
// class of the model has: never predicted, so always counted wrong).
int class_code(const class_name_table& table, const std::string& name);

// labels[i]'s code for every i, into codes (labels.size() ints).
void encode_class_names(const class_name_table& table, const std::vector<std::string>& labels,
                        int* codes);

// Why name cannot be a class name, or "" when it can.
std::string class_name_problem(const std::string& name);

// Gives model (nr_class and label set, class_names nullptr) the names of its
// labels' codes from table. Throws std::bad_alloc, leaving model as it was.
void attach_class_names(classifier* model, const class_name_table& table);

// Gives model (nr_class set, class_names nullptr) names[k] as the name of its
// class k, for a model read back with its names (names.size() == nr_class).
// Throws std::bad_alloc, leaving model as it was.
void set_class_names(classifier* model, const std::vector<std::string>& names);

// The code model gives name: that of its class of this name, or 0 when no
// class has it (never predicted, so counted wrong). A linear scan of the classes.
int code_of_name(const classifier* model, const std::string& name);

// The name of the label code in model: its class name, or "" for a code the
// model's classes do not have.
std::string name_of_code(const classifier* model, int code);

// code_of_name for each of names, through a sorted copy of the model's names
// rather than a scan per name (a test file of many rows). A name no class has
// gets a code no class has (0, unless a class of a hand-written file is coded
// 0), so that it is never predicted and always counted wrong.
// unknown_code, when not null, receives that code.
std::vector<int> codes_of_names(const classifier* model, const std::vector<std::string>& names,
                                int* unknown_code = nullptr);

// name_of_code for many codes (the predictions of a test set): the model's
// names by code, looked up instead of scanned.
class names_by_code {
 public:
  explicit names_by_code(const classifier* model);
  // "" for a code no class has.
  const std::string& operator()(int code) const;

 private:
  std::unordered_map<int, std::string> names_;
  std::string none_;
};

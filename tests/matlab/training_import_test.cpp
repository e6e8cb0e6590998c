// import_training_data: rows entry for entry in row and column format, the
// bias entry, labels, and the failures with their messages.
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "frontend_support.h"
#include "matlab/train/train_frontend.h"
#include "support/solver_types.h"

namespace {

class data_import : public frontend_test {};

using standin::array_ptr;
using entries = std::vector<std::pair<int, double>>;  // (index, value), end entry excluded

struct imported {
  int status;
  std::string printed;
  int count = 0, feature_count = 0;
  double bias = 0;
  std::vector<int> labels;
  std::vector<entries> rows;
  bool named = false;
  std::vector<std::string> names;  // code k + 1 names names[k]
  bool regression = false;         // a regression set: targets, no labels
  std::vector<double> targets;
};

imported import(const mxArray* labels, const mxArray* instances, double bias = 1,
                bool column_format = false, int solver_type = L2LOSS_SVM) {
  train_options options;
  set_default_options(&options);
  options.params.solver_type = solver_type;
  options.bias = bias;
  options.column_format = column_format;
  training_data data{};
  imported result;
  {
    standin::call_scope scope;  // as inside a call: what the host made is freed after
    standin::clear_printed();
    result.status = import_training_data(labels, instances, options, &data);
    result.printed = standin::printed_text();
  }
  if (result.status == 0) {
    const sample_set& set = data.set;
    result.count = set.count;
    result.feature_count = set.feature_count;
    result.bias = set.bias;
    result.named = data.named;
    result.names = data.names.names;
    result.regression = set.task == task_kind::regression;
    if (result.regression) {
      EXPECT_EQ(set.labels, nullptr);
      result.targets.assign(set.targets, set.targets + set.count);
    }
    for (int i = 0; i < set.count; ++i) {
      if (!result.regression) result.labels.push_back(set.labels[i]);
      entries row;
      for (const feature_entry* e = set.rows[i]; e->index != -1; ++e)
        row.emplace_back(e->index, e->value);
      result.rows.push_back(row);
    }
  }
  release_training_data(&data);
  return result;
}

TEST_F(data_import, rows_are_built_entry_for_entry) {
  array_ptr labels = standin::column({1, -1});
  array_ptr by_rows = standin::sparse_from_rows({{0, 2}, {3, 0}});
  array_ptr by_columns = standin::sparse_from_rows({{0, 3}, {2, 0}});
  const entries with_bias0 = {{2, 2}, {3, 1}}, with_bias1 = {{1, 3}, {3, 1}};

  struct import_case {
    const char* name;
    const mxArray* instances;
    double bias;
    bool column_format;
    std::vector<entries> rows;
    int feature_count;
  };
  const std::vector<import_case> cases = {
      {"row format", by_rows.get(), 1, false, {with_bias0, with_bias1}, 3},
      {"-B -1", by_rows.get(), -1, false, {{{2, 2}}, {{1, 3}}}, 2},
      {"col", by_columns.get(), 1, true, {with_bias0, with_bias1}, 3},
      {"bias 0 still appends", by_rows.get(), 0, false, {{{2, 2}, {3, 0}}, {{1, 3}, {3, 0}}}, 3},
  };
  for (const import_case& c : cases) {
    SCOPED_TRACE(c.name);
    imported r = import(labels.get(), c.instances, c.bias, c.column_format);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.feature_count, c.feature_count);
    EXPECT_EQ(r.bias, c.bias);
    EXPECT_EQ(r.labels, (std::vector<int>{1, -1}));
  }
}

TEST_F(data_import, empty_instance_holds_only_the_bias_entry) {
  array_ptr labels = standin::column({1, 2});
  array_ptr instances = standin::sparse_from_rows({{0, 0, 0}, {0, 5, 0}});
  imported r = import(labels.get(), instances.get());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rows, (std::vector<entries>{{{4, 1}}, {{2, 5}, {4, 1}}}));
  EXPECT_EQ(import(labels.get(), instances.get(), -1).rows, (std::vector<entries>{{}, {{2, 5}}}));
}

TEST_F(data_import, trailing_zero_features_still_count) {
  array_ptr labels = standin::column({1, -1});
  array_ptr instances = standin::sparse(2, 10, {{0, 0, 1}, {1, 2, 4}});
  EXPECT_EQ(import(labels.get(), instances.get(), 1).feature_count, 11);
  EXPECT_EQ(import(labels.get(), instances.get(), -1).feature_count, 10);
}

TEST_F(data_import, stored_zeros_and_spare_capacity_are_handled) {
  // A stored zero is carried over as an entry; unused capacity adds nothing.
  array_ptr labels = standin::column({1});
  array_ptr instances = standin::sparse(3, 1, {{0, 0, 0.0}, {2, 0, 4}}, 5);
  imported r = import(labels.get(), instances.get(), -1, true);
  EXPECT_EQ(r.rows, (std::vector<entries>{{{1, 0.0}, {3, 4}}}));
}

TEST_F(data_import, whole_labels_are_kept_exactly) {
  const std::vector<std::pair<double, int>> cases = {{2, 2},
                                                     {-1, -1},
                                                     {-0.0, 0},
                                                     {1e9, 1000000000},
                                                     {2147483647, INT_MAX},
                                                     {-2147483648.0, INT_MIN}};
  for (const auto& c : cases) {
    array_ptr labels = standin::column({c.first});
    array_ptr instances = standin::sparse_from_rows({{1}});
    imported r = import(labels.get(), instances.get());
    ASSERT_EQ(r.status, 0) << c.first;
    EXPECT_EQ(r.labels, std::vector<int>{c.second}) << c.first;
  }
}

// Truncation made -0.5 and 0.5 one class (label 0) without a word; a label
// is a class name, so one that is not whole is refused with its place.
TEST_F(data_import, fractional_labels_are_refused_with_their_place) {
  const std::vector<std::pair<std::vector<double>, std::string>> cases = {
      {{-0.5, 0.5, -1.5, 1.5}, "label -0.5 of instance 1"},
      {{1, 2.7}, "label 2.7 of instance 2"},
      {{1, -1, 0.1}, "label 0.1 of instance 3"},
      {{1, 2147483646.5}, "label 2147483646.5 of instance 2"},
      {{1, 1e-300}, "label 1e-300 of instance 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    array_ptr labels = standin::column(c.first);
    std::vector<std::vector<double>> rows(c.first.size(), std::vector<double>{1});
    array_ptr instances = standin::sparse_from_rows(rows);
    for (bool column_format : {false, true}) {
      array_ptr by_columns = standin::sparse(1, c.first.size(), {});
      imported r = import(labels.get(), column_format ? by_columns.get() : instances.get(), 1,
                          column_format);
      EXPECT_EQ(r.status, -1);
      EXPECT_EQ(r.printed, "Error: " + c.second + " is not a whole number\n");
    }
  }
}

// A regression type's labels are its targets, taken as they are: the very
// doubles (a rounding to whole numbers or to float would show in the bits),
// from a column or a row, in both layouts, of any class double() converts.
TEST_F(data_import, regression_targets_are_the_given_doubles_bit_for_bit) {
  const std::vector<double> given = {35.637, -2.5, 0.1 + 0.2, 1e-310, 2147483648.5, -0.0};
  array_ptr by_rows = standin::sparse_from_rows(std::vector<std::vector<double>>(6, {1}));
  array_ptr by_columns =
      standin::sparse(1, 6, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}});
  array_ptr column = standin::column(given), row = standin::row_vector(given);
  for (int type : regression_solver_types())
    for (const mxArray* targets : {column.get(), row.get()})
      for (bool column_format : {false, true}) {
        SCOPED_TRACE(std::to_string(type) + (column_format ? " col" : " rows"));
        imported r = import(targets, column_format ? by_columns.get() : by_rows.get(), 1,
                            column_format, type);
        ASSERT_EQ(r.status, 0) << r.printed;
        EXPECT_TRUE(r.regression);
        ASSERT_EQ(r.targets.size(), given.size());
        EXPECT_EQ(std::memcmp(r.targets.data(), given.data(), given.size() * sizeof(double)), 0);
        EXPECT_EQ(r.rows, std::vector<entries>(6, entries{{1, 1}, {2, 1}}));
      }
  // single(y) and int32(y) are converted as double(y) converts them.
  array_ptr as_single = standin::converted(standin::column({0.1, -3}), mxSINGLE_CLASS);
  array_ptr two_rows = standin::sparse_from_rows({{1}, {1}});
  imported single = import(as_single.get(), two_rows.get(), 1, false, L2R_L2LOSS_SVR);
  ASSERT_EQ(single.status, 0);
  EXPECT_EQ(single.targets, (std::vector<double>{static_cast<double>(0.1f), -3}));
  // A classification type keeps its labels, the same array read as ever.
  imported labels = import(standin::column({2, -1}).get(), two_rows.get());
  EXPECT_FALSE(labels.regression);
  EXPECT_EQ(labels.labels, (std::vector<int>{2, -1}));
}

// What no regression set can hold, refused with its place before any row is
// built: a NaN or infinite target (NaN weights), class names (no classes).
TEST_F(data_import, regression_refuses_non_finite_targets_and_class_names) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}});
  const struct {
    array_ptr targets;
    const char* printed;
  } cases[] = {
      {standin::column({1, nan, 2}), "Error: target nan of instance 2 is not a finite number\n"},
      {standin::column({1, 2, -inf}), "Error: target -inf of instance 3 is not a finite number\n"},
      {standin::row_vector({inf, 0, 0}),
       "Error: target inf of instance 1 is not a finite number\n"},
      {standin::cellstr({"a", "b", "a"}),
       "Error: class names label classes and do not apply to -s 10, a regression type, whose "
       "targets are real numbers\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    imported r = import(c.targets.get(), instances.get(), 1, false, L2R_L2LOSS_SVR_DUAL);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.printed, c.printed);
  }
}

TEST_F(data_import, label_row_reads_as_the_label_column) {
  // A 1 x l row is what y' or a literal [1 -1 1] gives; the row with a single
  // instance (1 x 1) is both.
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}});
  array_ptr as_row = standin::row_vector({1, -1, 2}), as_column = standin::column({1, -1, 2});
  imported r = import(as_row.get(), instances.get());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.labels, (std::vector<int>{1, -1, 2}));
  EXPECT_EQ(r.rows, import(as_column.get(), instances.get()).rows);
}

TEST_F(data_import, labels_of_other_classes_read_as_doubles) {
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}});
  struct class_case {
    mxClassID id;
    std::vector<double> given;
  };
  const std::vector<class_case> cases = {
      {mxINT32_CLASS, {1, -1, 2}}, {mxSINGLE_CLASS, {1, -1, 2}}, {mxUINT8_CLASS, {1, 0, 2}},
      {mxINT64_CLASS, {7, -7, 7}}, {mxLOGICAL_CLASS, {1, 0, 1}}, {mxINT8_CLASS, {-128, 127, 0}}};
  for (const class_case& c : cases) {
    SCOPED_TRACE(c.id);
    array_ptr labels = standin::converted(standin::column(c.given), c.id);
    imported r = import(labels.get(), instances.get());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.labels, std::vector<int>(c.given.begin(), c.given.end()));
  }
}

// Names train as their codes, places in sorted order; a char matrix is one
// name a row, without the blanks char pads it with, as cellstr reads it.
TEST_F(data_import, class_names_become_their_sorted_codes) {
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}, {4}});
  array_ptr column = standin::cellstr({"spam", "ham", "", "spam"});
  array_ptr row = standin::cell(1, 4,
                                array_list(standin::text("spam"), standin::text("ham"),
                                           standin::char_matrix(1, 0, ""), standin::text("spam")));
  // Rows "spam", "ham ", "    ", "spam" held column by column.
  array_ptr matrix = standin::char_matrix(4, 4, "sh spa pam am  m");
  for (const array_ptr* labels : {&column, &row, &matrix}) {
    imported r = import(labels->get(), instances.get());
    ASSERT_EQ(r.status, 0) << r.printed;
    EXPECT_TRUE(r.named);
    EXPECT_EQ(r.names, (std::vector<std::string>{"", "ham", "spam"}));
    EXPECT_EQ(r.labels, (std::vector<int>{3, 2, 1, 3}));
  }
  array_ptr numbers = standin::column({1, 2, 3, 4});
  EXPECT_FALSE(import(numbers.get(), instances.get()).named);
}

TEST_F(data_import, class_names_that_cannot_be_read_are_refused_with_their_instance) {
  array_ptr instances = standin::sparse_from_rows({{1}, {2}});
  const std::string mismatch = "Length of label vector does not match # of instances.\n";
  struct name_case {
    const char* name;
    array_ptr labels;
    std::string printed;
  } cases[] = {
      {"a number among names",
       standin::cell(2, 1, array_list(standin::text("a"), standin::scalar(1))),
       "Error: the label of instance 2 is not a row of characters\n"},
      {"a char matrix in a cell",
       standin::cell(2, 1, array_list(standin::char_matrix(2, 1, "ab"), standin::text("a"))),
       "Error: the label of instance 1 is not a row of characters\n"},
      {"a line break", standin::cellstr({"a", "b\r\n"}),
       "Error: the label of instance 2 holds a line break; class names are one line of text "
       "each\n"},
      {"a NUL in a char matrix row", standin::char_matrix(2, 1, std::string("a\0", 2)),
       "Error: the label of instance 2 holds a NUL character (char(0))\n"},
      {"three names", standin::cellstr({"a", "b", "c"}), mismatch},
      {"a 2 x 2 cell",
       standin::cell(2, 2,
                     array_list(standin::text("a"), standin::text("b"), standin::text("c"),
                                standin::text("d"))),
       mismatch},
      {"one row of text is one name", standin::text("ab"), mismatch},
  };
  for (name_case& c : cases) {
    SCOPED_TRACE(c.name);
    imported r = import(c.labels.get(), instances.get());
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.printed, c.printed);
  }
}

TEST_F(data_import, label_array_with_several_columns_supplies_its_first) {
  array_ptr labels = standin::full(3, 2, {1, 2, 3, 7, 8, 9});
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}});
  imported r = import(labels.get(), instances.get());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.labels, (std::vector<int>{1, 2, 3}));
}

TEST_F(data_import, swapped_arguments_a_sparse_label_array_is_refused) {
  // train(X, y) with whole feature values used to train on X's first column
  // as the labels. A sparse label vector is refused alike: nothing tells it
  // from a swapped call.
  const std::string message =
      "Error: the label vector (1st argument) is sparse: train takes a full vector of labels "
      "first and the instance matrix second, train(y, X)\n";
  array_ptr x = standin::sparse_from_rows({{1, 0}, {0, 1}, {1, 1}, {2, 0}});
  array_ptr y = standin::column({1, -1, 1, -1});
  imported r = import(x.get(), y.get());
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.printed, message);
  array_ptr sparse_y = standin::sparse(4, 1, {{1, 0, 5}, {3, 0, -2}});
  r = import(sparse_y.get(), x.get());
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.printed, message);
}

TEST_F(data_import, import_failures_print_their_message) {
  const std::string mismatch = "Length of label vector does not match # of instances.\n";
  const double inf = std::numeric_limits<double>::infinity();
  struct failure_case {
    const char* name;
    array_ptr labels, instances;
    bool column_format;
    std::string printed;
  };
  failure_case cases[] = {
      {"1x2 label row vector for 3 instances", standin::row_vector({1, 2}),
       standin::sparse_from_rows({{1}, {2}, {3}}), false, mismatch},
      {"2x3 label array for 3 instances", standin::full(2, 3, {1, 2, 3, 4, 5, 6}),
       standin::sparse_from_rows({{1}, {2}, {3}}), false, mismatch},
      {"too few labels", standin::column({1}), standin::sparse_from_rows({{1}, {2}}), false,
       mismatch},
      {"3x0 label array has no labels", standin::full(3, 0, {}),
       standin::sparse_from_rows({{1}, {2}, {3}}), false, mismatch},
      {"NaN label", standin::column({1, std::nan("")}), standin::sparse_from_rows({{1}, {2}}),
       false, "Error: label nan of instance 2 is not a number within the 32-bit integer range\n"},
      {"infinite label", standin::column({-inf}), standin::sparse_from_rows({{1}}), false,
       "Error: label -inf of instance 1 is not a number within the 32-bit integer range\n"},
      // Printed exactly: %g made 2^31 read as 2.14748e+09, a value inside the range.
      {"label 2^31", standin::column({2147483648.0}), standin::sparse_from_rows({{1}}), false,
       "Error: label 2147483648 of instance 1 is not a number within the 32-bit integer "
       "range\n"},
      {"label -2^31 - 1", standin::column({-2147483649.0}), standin::sparse_from_rows({{1}}), false,
       "Error: label -2147483649 of instance 1 is not a number within the 32-bit integer "
       "range\n"},
      // The host gives a 2 x 2 x 2 array as 2 x 4: read so, it trained on 4 features.
      {"three dimensions", standin::column({1, 2}),
       standin::as_pages(standin::full(2, 4, {1, 0, 0, 1, 1, 1, 0, 2})), false,
       "Error: the instance matrix must have two dimensions, not 3\n"},
      // A feature number is row + 1 and the bias takes rows + 1: both must fit an int.
      {"features beyond int", standin::column({1}), standin::sparse(2147483647u, 1, {}), true,
       "Error: training instance matrix has 1 instances of 2147483647 features; at most "
       "2147483647 instances of 2147483646 features are supported\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    imported r = import(c.labels.get(), c.instances.get(), 1, c.column_format);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.printed, c.printed);
  }
}

// The transpose went through the host by name: a user's own transpose.m
// answered it, and a result of the wrong shape crashed the host. The rows now
// come from the matrix itself, so a host whose transpose fails changes nothing.
TEST_F(data_import, import_makes_no_call_into_the_host) {
  array_ptr labels = standin::column({1, -1});
  array_ptr instances = standin::sparse_from_rows({{0, 2}, {3, 0}});
  const imported before = import(labels.get(), instances.get());
  const int transposes = standin::transpose_count();
  standin::set_transpose_fails(true);
  for (bool column_format : {false, true}) {
    imported r = import(labels.get(), instances.get(), 1, column_format);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.printed, "");
    if (!column_format) {
      EXPECT_EQ(r.rows, before.rows);
    }
  }
  EXPECT_EQ(standin::transpose_count(), transposes);
}

TEST_F(data_import, full_matrix_reads_as_its_sparse_form) {
  // Zeros are not stored in sparse(X), so a full matrix's zeros make no entry.
  array_ptr labels = standin::column({1, -1});
  array_ptr full = standin::full(2, 3, {0, 3, 2, 0, 0, 0});
  array_ptr sparse = standin::sparse_from_rows({{0, 2, 0}, {3, 0, 0}});
  for (bool column_format : {false, true}) {
    array_ptr col_labels = standin::column({1, -1, 1});
    const mxArray* y = column_format ? col_labels.get() : labels.get();
    imported a = import(y, full.get(), 1, column_format),
             b = import(y, sparse.get(), 1, column_format);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.feature_count, b.feature_count);
  }
}

}  // namespace

// import_training_data: rows entry for entry in row and column format, the
// bias entry, labels, and the failures with their messages.
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "frontend_support.h"
#include "matlab/train/train_frontend.h"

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
};

imported import(const mxArray* labels, const mxArray* instances, double bias = 1,
                bool column_format = false) {
  train_options options;
  set_default_options(&options);
  options.bias = bias;
  options.column_format = column_format;
  training_data data{};
  imported result;
  {
    standin::call_scope scope;  // the transpose is a temporary of the call
    standin::clear_printed();
    result.status = import_training_data(labels, instances, options, &data);
    result.printed = standin::printed_text();
  }
  if (result.status == 0) {
    const sample_set& set = data.set;
    result.count = set.count;
    result.feature_count = set.feature_count;
    result.bias = set.bias;
    for (int i = 0; i < set.count; ++i) {
      result.labels.push_back(set.labels[i]);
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

TEST_F(data_import, labels_are_truncated_toward_zero) {
  const std::vector<std::pair<double, int>> cases = {
      {2.7, 2}, {-1.5, -1}, {-0.9, 0}, {2147483647.9, INT_MAX}, {-2147483648.9, INT_MIN}};
  for (const auto& c : cases) {
    array_ptr labels = standin::column({c.first});
    array_ptr instances = standin::sparse_from_rows({{1}});
    imported r = import(labels.get(), instances.get());
    ASSERT_EQ(r.status, 0) << c.first;
    EXPECT_EQ(r.labels, std::vector<int>{c.second}) << c.first;
  }
}

TEST_F(data_import, label_array_with_several_columns_supplies_its_first) {
  array_ptr labels = standin::full(3, 2, {1, 2, 3, 7, 8, 9});
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}});
  imported r = import(labels.get(), instances.get());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.labels, (std::vector<int>{1, 2, 3}));
}

TEST_F(data_import, sparse_label_vector_is_read_by_position) {
  // A sparse array stores only its non-zeros: reading its value array by
  // position would take the wrong labels and run past the stored ones.
  array_ptr labels = standin::sparse(4, 1, {{1, 0, 5}, {3, 0, -2}});
  array_ptr instances = standin::sparse_from_rows({{1}, {2}, {3}, {4}});
  imported r = import(labels.get(), instances.get());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.labels, (std::vector<int>{0, 5, 0, -2}));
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
      {"1x3 label row vector", standin::row_vector({1, 2, 3}),
       standin::sparse_from_rows({{1}, {2}, {3}}), false, mismatch},
      {"too few labels", standin::column({1}), standin::sparse_from_rows({{1}, {2}}), false,
       mismatch},
      {"3x0 label array has no labels", standin::full(3, 0, {}),
       standin::sparse_from_rows({{1}, {2}, {3}}), false, mismatch},
      {"NaN label", standin::column({1, std::nan("")}), standin::sparse_from_rows({{1}, {2}}),
       false, "Error: label nan of instance 2 is not a number within the 32-bit integer range\n"},
      {"infinite label", standin::column({-inf}), standin::sparse_from_rows({{1}}), false,
       "Error: label -inf of instance 1 is not a number within the 32-bit integer range\n"},
      {"label 2^31", standin::column({2147483648.0}), standin::sparse_from_rows({{1}}), false,
       "Error: label 2.14748e+09 of instance 1 is not a number within the 32-bit integer "
       "range\n"},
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

TEST_F(data_import, failed_transpose_is_reported) {
  array_ptr labels = standin::column({1});
  array_ptr instances = standin::sparse_from_rows({{1}});
  standin::set_transpose_fails(true);
  imported r = import(labels.get(), instances.get());
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.printed, "Error: cannot transpose training instance matrix\n");
}

}  // namespace

// The instance rows and labels of matlab/data_import.h: the same rows, bit for
// bit, as the import through the host's transpose that it replaced (kept here
// as the oracle), every accepted class and the full form against the double
// sparse one, and the first non-finite value in instance order.
#include "matlab/data_import.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frontend_support.h"

namespace {

class instance_import : public frontend_test {};

using standin::array_ptr;
// (index, bit pattern of the value): -0 differs from 0, NaNs compare.
using exact_row = std::vector<std::pair<int, std::uint64_t>>;

std::uint64_t bits(double value) {
  std::uint64_t pattern;
  std::memcpy(&pattern, &value, sizeof pattern);
  return pattern;
}

exact_row read_row(const feature_entry* row) {
  exact_row entries;
  for (; row->index != -1; ++row) entries.emplace_back(row->index, bits(row->value));
  return entries;
}

std::vector<exact_row> new_rows(const mxArray* matrix, bool by_columns, const row_fit& fit) {
  instance_rows rows;
  const std::size_t count = instance_count(matrix, by_columns);
  build_instance_rows(matrix, by_columns, 0, count, fit, &rows);
  std::vector<exact_row> result;
  for (std::size_t i = 0; i < rows.count; ++i) result.push_back(read_row(rows.rows[i]));
  release_instance_rows(&rows);
  return result;
}

// The import as it was: in row format the host's transpose of a duplicate,
// then each column of the working matrix read as a row in storage order,
// stopping at the feature limit, with the bias entry at limit + 1.
std::vector<exact_row> rows_through_transpose(const mxArray* matrix, bool by_columns,
                                              const row_fit& fit) {
  standin::call_scope scope;  // the duplicate and the transpose are temporaries
  const mxArray* working = matrix;
  if (!by_columns) {
    mxArray* input[1] = {mxDuplicateArray(matrix)};
    mxArray* output[1] = {nullptr};
    EXPECT_EQ(mexCallMATLAB(1, output, 1, input, "transpose"), 0);
    mxDestroyArray(input[0]);
    working = output[0];
  }
  const double* values = mxGetPr(working);
  const mwIndex* ir = mxGetIr(working);
  const mwIndex* jc = mxGetJc(working);
  std::vector<exact_row> rows;
  for (std::size_t i = 0; i < mxGetN(working); ++i) {
    exact_row row;
    for (std::size_t k = jc[i]; k < jc[i + 1]; ++k) {
      if (ir[k] >= static_cast<std::size_t>(fit.feature_limit)) break;
      row.emplace_back(static_cast<int>(ir[k]) + 1, bits(values[k]));
    }
    if (fit.bias >= 0) row.emplace_back(fit.feature_limit + 1, bits(fit.bias));
    rows.push_back(row);
  }
  return rows;
}

// m x n with each element stored with probability density; some stored
// values are explicit zeros (and -0), and some of the capacity stays unused.
array_ptr random_sparse(std::mt19937& random, std::size_t m, std::size_t n, double density) {
  std::uniform_real_distribution<double> unit(0, 1), value(-10, 10);
  std::vector<standin::stored_element> elements;
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < m; ++i) {
      if (unit(random) >= density) continue;
      const double kind = unit(random);
      elements.push_back({i, j, kind < 0.1 ? 0.0 : kind < 0.15 ? -0.0 : value(random)});
    }
  return standin::sparse(m, n, elements, random() % 3);
}

TEST_F(instance_import, rows_match_the_transpose_based_import_on_random_matrices) {
  std::mt19937 random(20261222);
  const double densities[] = {0.0, 0.05, 0.3, 0.8, 1.0};
  int compared = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Sizes from 0, so empty matrices, rows and columns all occur.
    const std::size_t m = random() % 13, n = random() % 13;
    array_ptr matrix = random_sparse(random, m, n, densities[trial % 5]);
    for (bool by_columns : {false, true}) {
      const std::size_t features = feature_count(matrix.get(), by_columns);
      // train's fit (every feature, bias at features + 1), then predict's
      // with a model of fewer, as many and more features than the matrix.
      const int f = static_cast<int>(features);
      const int limits[] = {f, f / 2, 0, f + 3};
      for (int limit : limits)
        for (double bias : {1.0, -1.0, 0.0, 0.25}) {
          SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << m << " x " << n
                                          << (by_columns ? " col" : " rows") << ", limit " << limit
                                          << ", bias " << bias);
          const row_fit fit{limit, bias};
          ASSERT_EQ(new_rows(matrix.get(), by_columns, fit),
                    rows_through_transpose(matrix.get(), by_columns, fit));
          ++compared;
        }
    }
  }
  EXPECT_EQ(compared, 400 * 2 * 4 * 4);
  EXPECT_EQ(standin::transpose_count() > 0, true);  // the oracle did use the host
}

TEST_F(instance_import, column_blocks_give_the_rows_of_the_whole) {
  std::mt19937 random(7);
  array_ptr matrix = random_sparse(random, 9, 11, 0.4);
  const row_fit fit{6, 1};
  const std::vector<exact_row> whole = new_rows(matrix.get(), true, fit);
  for (std::size_t first = 0; first <= 11; first += 3) {
    instance_rows block;
    const std::size_t last = std::min<std::size_t>(11, first + 3);
    build_instance_rows(matrix.get(), true, first, last, fit, &block);
    ASSERT_EQ(block.count, last - first);
    for (std::size_t i = first; i < last; ++i)
      EXPECT_EQ(read_row(block.rows[i - first]), whole[i]) << "instance " << i;
    release_instance_rows(&block);
  }
}

// The forms a user naturally passes: each must give the rows of sparse(double(X)).
TEST_F(instance_import, every_accepted_form_reads_as_the_double_sparse_matrix) {
  // Whole values in the range of every class, zeros included.
  const std::vector<double> column_major = {0, 3, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 0, 4};
  auto full = [&] { return standin::full(4, 4, column_major); };
  auto sparse_of = [&](const std::vector<double>& values) {
    std::vector<standin::stored_element> elements;
    for (std::size_t k = 0; k < values.size(); ++k)
      if (values[k] != 0) elements.push_back({k % 4, k / 4, values[k]});
    return standin::sparse(4, 4, elements);
  };
  std::vector<double> ones(column_major.size());
  for (std::size_t k = 0; k < ones.size(); ++k) ones[k] = column_major[k] != 0;
  const array_ptr reference = sparse_of(column_major), logical_reference = sparse_of(ones);

  struct form_case {
    const char* name;
    array_ptr matrix;
    const mxArray* reference;
  };
  form_case cases[] = {
      {"full double", full(), reference.get()},
      {"single", standin::converted(full(), mxSINGLE_CLASS), reference.get()},
      {"int8", standin::converted(full(), mxINT8_CLASS), reference.get()},
      {"uint8", standin::converted(full(), mxUINT8_CLASS), reference.get()},
      {"int16", standin::converted(full(), mxINT16_CLASS), reference.get()},
      {"uint16", standin::converted(full(), mxUINT16_CLASS), reference.get()},
      {"int32", standin::converted(full(), mxINT32_CLASS), reference.get()},
      {"uint32", standin::converted(full(), mxUINT32_CLASS), reference.get()},
      {"int64", standin::converted(full(), mxINT64_CLASS), reference.get()},
      {"uint64", standin::converted(full(), mxUINT64_CLASS), reference.get()},
      {"full logical", standin::converted(full(), mxLOGICAL_CLASS), logical_reference.get()},
      {"sparse logical", standin::converted(sparse_of(column_major), mxLOGICAL_CLASS),
       logical_reference.get()},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(is_data_array(c.matrix.get()));
    for (bool by_columns : {false, true})
      for (const row_fit& fit : {row_fit{4, 1}, row_fit{2, -1}})
        EXPECT_EQ(new_rows(c.matrix.get(), by_columns, fit),
                  new_rows(c.reference, by_columns, fit));
  }
  EXPECT_FALSE(is_data_array(standin::text("1").get()));
  EXPECT_FALSE(is_data_array(standin::struct_array(1, 1, {"a"}).get()));
}

TEST_F(instance_import, single_values_widen_exactly) {
  // 0.1f is not 0.1: the row must hold the float's own value, as double(X) does.
  array_ptr x = standin::converted(standin::full(1, 2, {0.1, -3.5}), mxSINGLE_CLASS);
  EXPECT_EQ(new_rows(x.get(), false, row_fit{2, -1}),
            (std::vector<exact_row>{{{1, bits(static_cast<double>(0.1f))}, {2, bits(-3.5)}}}));
}

TEST_F(instance_import, first_non_finite_value_in_instance_order) {
  const double nan = std::nan(""), inf = INFINITY;
  struct place_case {
    const char* name;
    array_ptr matrix;
    bool by_columns;
    bool found;
    value_place place;
  };
  // In row format instance 2 comes before instance 3 though its column is
  // later; within an instance the lower feature wins.
  place_case cases[] = {
      {"none", standin::sparse(3, 3, {{0, 0, 1}, {2, 2, -1}}), false, false, {}},
      {"rows: lowest instance first",
       standin::sparse(3, 3, {{2, 0, nan}, {1, 2, inf}, {1, 1, -inf}}),
       false,
       true,
       {2, 2, -inf}},
      {"col: lowest column first",
       standin::sparse(3, 3, {{2, 0, nan}, {0, 1, inf}}),
       true,
       true,
       {1, 3, nan}},
      {"full matrix", standin::full(2, 2, {0, 1, inf, 0}), false, true, {1, 2, inf}},
      {"single",
       standin::converted(standin::full(1, 2, {1, nan}), mxSINGLE_CLASS),
       false,
       true,
       {1, 2, nan}},
      {"integers are always finite",
       standin::converted(standin::full(1, 2, {1, 2}), mxINT32_CLASS),
       false,
       false,
       {}},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(c.name);
    value_place place{};
    ASSERT_EQ(find_non_finite(c.matrix.get(), c.by_columns, &place), c.found);
    if (!c.found) continue;
    EXPECT_EQ(place.instance, c.place.instance);
    EXPECT_EQ(place.feature, c.place.feature);
    EXPECT_EQ(bits(place.value), bits(c.place.value));
  }
}

TEST_F(instance_import, leading_values_of_every_label_form) {
  struct label_case {
    const char* name;
    array_ptr labels;
    std::vector<double> expected;
  };
  label_case cases[] = {
      {"column", standin::column({1, -1, 2}), {1, -1, 2}},
      {"row", standin::row_vector({1, -1, 2}), {1, -1, 2}},
      {"first column of two", standin::full(3, 2, {1, -1, 2, 7, 8, 9}), {1, -1, 2}},
      {"sparse", standin::sparse(3, 1, {{1, 0, 5}}), {0, 5, 0}},
      {"int32", standin::converted(standin::column({1, -1, 2}), mxINT32_CLASS), {1, -1, 2}},
      {"single row",
       standin::converted(standin::row_vector({1, -1, 2}), mxSINGLE_CLASS),
       {1, -1, 2}},
      {"logical", standin::converted(standin::column({1, 0, 1}), mxLOGICAL_CLASS), {1, 0, 1}},
      {"sparse logical",
       standin::converted(standin::sparse(3, 1, {{2, 0, 1}}), mxLOGICAL_CLASS),
       {0, 0, 1}},
  };
  for (const label_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values(3, -99);
    read_leading_values(c.labels.get(), 3, values.data());
    EXPECT_EQ(values, c.expected);
  }
}

}  // namespace

// The shared row kernels against dense loops, and the shuffle's draw-order
// contract, which every seeded replay (dual solvers, Crammer-Singer, folds)
// relies on.
#include "solvers/sparse_rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "solvers/solve_context.h"

namespace {

// Rows over 6 features with small integer values, so every sum is exact.
struct row_case {
  const char* name;
  std::vector<feature_entry> entries;  // without the terminator
};

const row_case row_cases[] = {
    {"empty row", {}},
    {"one entry at the first feature", {{1, 3}}},
    {"one entry at the last feature", {{6, -2}}},
    {"gaps between the features", {{2, 1}, {4, -3}, {5, 2}}},
    {"every feature", {{1, 1}, {2, -1}, {3, 2}, {4, -2}, {5, 3}, {6, -3}}},
};

// The terminator is followed by an entry that would change every result if a
// kernel read past it.
std::vector<feature_entry> terminated(const std::vector<feature_entry>& entries) {
  std::vector<feature_entry> row = entries;
  row.push_back({-1, 0});
  row.push_back({1, 1000});
  return row;
}

std::vector<double> dense(const std::vector<feature_entry>& entries) {
  std::vector<double> x(6, 0.0);
  for (const feature_entry& e : entries) x[e.index - 1] = e.value;
  return x;
}

TEST(RowKernels, MatchDenseLoopsAndStopAtTheTerminator) {
  const std::vector<double> v = {2, -1, 4, 3, -5, 1};
  for (const row_case& c : row_cases) {
    SCOPED_TRACE(c.name);
    const std::vector<feature_entry> row = terminated(c.entries);
    const std::vector<double> x = dense(c.entries);
    double dot = 0, norm = 0;
    for (int j = 0; j < 6; ++j) {
      dot += x[j] * v[j];
      norm += x[j] * x[j];
    }
    EXPECT_EQ(row_dot(row.data(), v.data()), dot);
    EXPECT_EQ(row_squared_norm(row.data()), norm);

    std::vector<double> sum = v;
    add_scaled_row(row.data(), -3, sum.data());
    for (int j = 0; j < 6; ++j) EXPECT_EQ(sum[j], v[j] - 3 * x[j]) << "feature " << j + 1;
  }
}

// A source that hands out a fixed script of numbers and counts the draws.
struct scripted {
  std::vector<int> numbers;
  std::size_t next = 0;
  static int draw(void* context) {
    scripted* self = static_cast<scripted*>(context);
    return self->numbers.at(self->next++);
  }
  random_source source() { return {draw, this}; }
};

TEST(ShufflePrefix, SwapsPositionKWithKPlusDrawModuloTheRestAndDrawsOncePerPosition) {
  struct {
    const char* name;
    std::vector<int> order, draws, expected;
    int count;
  } cases[] = {
      {"nothing to shuffle draws nothing", {7, 8}, {}, {7, 8}, 0},
      {"one position draws once and stays", {7, 8}, {12345}, {7, 8}, 1},
      // k = 0: j = 0 + 5 % 4 = 1; k = 1: j = 1 + 4 % 3 = 2; k = 2: j = 2 + 9 % 2 = 3; k = 3: j = 3.
      {"four positions, worked by hand", {0, 1, 2, 3}, {5, 4, 9, 0}, {1, 2, 3, 0}, 4},
      // The order found is shuffled as it is, and entries past count are not touched:
      // k = 0: j = 2 % 3 = 2; k = 1: j = 1 + 0 % 2 = 1; k = 2: j = 2 + 1 % 1 = 2.
      {"a prefix of a permuted order", {3, 0, 2, 1, 9}, {2, 0, 1}, {2, 0, 3, 1, 9}, 3},
      // k = 0: INT_MAX % 3 = 1 (2^31 - 1 = 3 * 715827882 + 1); k = 1: j = 1 + 0; k = 2: j = 2.
      {"the largest draw", {0, 1, 2}, {INT_MAX, INT_MAX - 1, 0}, {1, 0, 2}, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted script{c.draws};
    solve_context context;
    context.random = script.source();
    context.shuffle_prefix(c.order.data(), c.count);
    EXPECT_EQ(c.order, c.expected);
    EXPECT_EQ(script.next, c.draws.size()) << "draws used";
  }
}

TEST(ShufflePrefix, DefaultSourceIsStdRandSoASeededRunRepeats) {
  const int count = 50;
  std::srand(9);
  std::vector<int> numbers(count);
  for (int& x : numbers) x = std::rand();
  const int after = std::rand();

  std::vector<int> from_script(count), from_rand(count);
  std::iota(from_script.begin(), from_script.end(), 0);
  std::iota(from_rand.begin(), from_rand.end(), 0);
  scripted script{numbers};
  solve_context scripted_context;
  scripted_context.random = script.source();
  scripted_context.shuffle_prefix(from_script.data(), count);
  std::srand(9);
  solve_context().shuffle_prefix(from_rand.data(), count);
  EXPECT_EQ(from_rand, from_script);
  EXPECT_EQ(std::rand(), after) << "exactly count draws from std::rand";
}

// Each context draws from its own source, whatever another context with the
// same sink and poll draws from; a root context draws from std::rand.
TEST(ContextRandomSource, EachContextDrawsFromItsOwnSource) {
  scripted first{{1, 2, 3}}, second{{40}};
  solve_context one;
  one.random = first.source();
  solve_context other = one;
  other.random = second.source();
  EXPECT_EQ(one.draw(), 1);
  EXPECT_EQ(other.draw(), 40);
  EXPECT_EQ(one.draw(), 2);
  std::srand(4);
  const int expected = std::rand();
  std::srand(4);
  EXPECT_EQ(solve_context().draw(), expected);
  EXPECT_EQ(first.next, 2u);
}

}  // namespace

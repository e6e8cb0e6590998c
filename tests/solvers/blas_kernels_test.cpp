// The level-1 kernels against plain loops written here. Data are small
// integers, so every sum is exact whatever the unrolling order, and results
// can be compared for equality.
#include "solvers/blas_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Position of element i of a vector of n walked with stride inc (a negative
// stride walks it backwards from (1 - n) * inc).
int position(int i, int n, int inc) { return inc >= 0 ? i * inc : (n - 1 - i) * -inc; }

std::vector<double> integers(int size, int first) {
  std::vector<double> v(size);
  for (int i = 0; i < size; ++i) v[i] = ((first + 7 * i) % 11) - 5;
  return v;
}

int span(int n, int inc) { return n <= 0 ? 1 : (n - 1) * std::abs(inc) + 1; }

struct stride_case {
  int n, incx, incy;
};

// Sizes around the unrolling blocks (4 and 5), non-unit and negative strides.
const stride_case stride_cases[] = {
    {0, 1, 1},  {1, 1, 1}, {3, 1, 1},  {4, 1, 1},  {5, 1, 1},   {9, 1, 1}, {10, 1, 1},
    {13, 1, 1}, {7, 2, 3}, {6, -1, 1}, {6, 1, -2}, {8, -3, -1}, {5, 0, 1}, {-2, 1, 1},
};

TEST(Ddot, MatchesAPlainLoopForEveryStride) {
  for (const stride_case& c : stride_cases) {
    const std::vector<double> x = integers(span(c.n, c.incx), 1);
    const std::vector<double> y = integers(span(c.n, c.incy), 4);
    double expected = 0;
    for (int i = 0; i < c.n; ++i)
      expected += x[position(i, c.n, c.incx)] * y[position(i, c.n, c.incy)];
    EXPECT_EQ(ddot(&c.n, x.data(), &c.incx, y.data(), &c.incy), expected)
        << "n " << c.n << " incx " << c.incx << " incy " << c.incy;
  }
}

TEST(Daxpy, MatchesAPlainLoopForEveryStride) {
  for (const stride_case& c : stride_cases) {
    const std::vector<double> x = integers(span(c.n, c.incx), 2);
    std::vector<double> y = integers(span(c.n, c.incy), 3);
    std::vector<double> expected = y;
    const double a = -3;
    for (int i = 0; i < c.n; ++i)
      expected[position(i, c.n, c.incy)] += a * x[position(i, c.n, c.incx)];
    daxpy(&c.n, &a, x.data(), &c.incx, y.data(), &c.incy);
    EXPECT_EQ(y, expected) << "n " << c.n << " incx " << c.incx << " incy " << c.incy;
  }
}

TEST(Daxpy, ZeroFactorLeavesYUntouchedEvenBesideNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> x = {nan, 1, nan};
  std::vector<double> y = {1, 2, 3};
  const int n = 3, one = 1;
  const double zero = 0;
  daxpy(&n, &zero, x.data(), &one, y.data(), &one);
  EXPECT_EQ(y, (std::vector<double>{1, 2, 3}));
}

TEST(Dscal, ScalesExactlyThePositionsOfItsStride) {
  const struct {
    int n, incx;
  } cases[] = {{0, 1}, {1, 1}, {4, 1}, {5, 1}, {11, 1}, {4, 3}, {3, 0}, {3, -1}, {-1, 1}};
  for (const auto& c : cases) {
    std::vector<double> x = integers(span(c.n, c.incx) + 2, 5);
    std::vector<double> expected = x;
    const double a = -2;
    if (c.incx > 0)
      for (int i = 0; i < c.n; ++i) expected[i * c.incx] *= a;
    dscal(&c.n, &a, x.data(), &c.incx);
    EXPECT_EQ(x, expected) << "n " << c.n << " incx " << c.incx;
  }
}

TEST(Dnrm2, EdgeCases) {
  const double big = 1e200, tiny = 1e-200;
  const struct {
    const char* name;
    std::vector<double> x;
    int n, incx;
    double expected;
  } cases[] = {
      {"all zeros", {0, 0, 0, 0}, 4, 1, 0},
      {"zeros inside", {0, 3, 0, 0, 4, 0}, 6, 1, 5},
      {"zero first and last", {0, 12, 5, 0}, 4, 1, 13},
      {"one element", {-7}, 1, 1, 7},
      {"one element, other ignored", {-7, 100}, 1, 1, 7},
      {"stride two", {3, 99, 0, 99, 4}, 3, 2, 5},
      {"empty", {1, 2}, 0, 1, 0},
      {"negative count", {1, 2}, -1, 1, 0},
      {"zero stride", {1, 2}, 2, 0, 0},
      {"negative stride", {1, 2}, 2, -1, 0},
      // The squares would overflow or underflow; the scaled sum does not.
      {"huge", {3 * big, 4 * big}, 2, 1, 5 * big},
      {"tiny", {3 * tiny, 4 * tiny}, 2, 1, 5 * tiny},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(dnrm2(&c.n, c.x.data(), &c.incx), c.expected, 1e-15 * c.expected) << c.name;
}

TEST(Dnrm2, AgreesWithTheDirectFormulaOnMixedSigns) {
  std::vector<double> x = integers(17, 3);
  double sum = 0;
  for (double v : x) sum += v * v;
  const int n = 17, one = 1;
  EXPECT_NEAR(dnrm2(&n, x.data(), &one), std::sqrt(sum), 1e-14 * std::sqrt(sum));
}

TEST(Dnrm2, NaNElementGivesNaN) {
  // The solver's conjugate gradients rely on a NaN norm to stop.
  const std::vector<double> x = {1, std::numeric_limits<double>::quiet_NaN(), 2};
  const int n = 3, one = 1;
  EXPECT_TRUE(std::isnan(dnrm2(&n, x.data(), &one)));
}

}  // namespace

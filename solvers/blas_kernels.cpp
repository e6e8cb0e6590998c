/*
 * Dense vector kernels that hold no state between calls and never call one another. Each settles
 * its degenerate lengths first. The dot product, scaled add and in-place scaling then pick an
 * unrolled loop for unit strides or a strided one otherwise, while the norm uses one loop for
 * every positive stride.
 */
#include "solvers/blas_kernels.h"

#include <cmath>

namespace {

// First position of a vector walked with stride inc over n elements.
int start_position(int n, int inc) { return inc < 0 ? (1 - n) * inc : 0; }

}  // namespace

double dnrm2(const int* n, const double* x, const int* incx) {
  if (*n <= 0 || *incx <= 0) return 0.0;
  if (*n == 1) return std::fabs(x[0]);
  // norm = scale * sqrt(ssq) with scale the largest |x_i| seen so far: every
  // squared ratio is at most 1, so nothing overflows before the final product.
  double scale = 0.0;
  // Starting at 1 is harmless: an all-zero vector still returns 0 through scale, and the first
  // non-zero entry has ratio 0, leaving ssq at 1.
  double ssq = 1.0;
  for (int position = (*n - 1) * *incx; position >= 0; position -= *incx) {
    // Skipping zeros avoids 0 / 0 while scale is still 0.
    if (x[position] == 0.0) continue;
    const double a = std::fabs(x[position]);
    if (scale < a) {
      const double ratio = scale / a;
      // Re-expresses the earlier sum in units of the new scale. For x = {4, 3}, 3 gives scale 3,
      // ssq 1; then 4 gives ratio 0.75, ssq 1.5625, and the result is 4 * 1.25 = 5.
      ssq = 1.0 + ssq * (ratio * ratio);
      scale = a;
    } else {
      const double ratio = a / scale;
      ssq += ratio * ratio;
    }
  }
  return scale * std::sqrt(ssq);
}

double ddot(const int* n, const double* x, const int* incx, const double* y, const int* incy) {
  const int count = *n;
  if (count <= 0) return 0.0;
  double sum = 0.0;
  if (*incx == 1 && *incy == 1) {
    const int blocked = count - count % 5;
    int i = 0;
    for (; i < blocked; i += 5)
      sum += x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3] +
             x[i + 4] * y[i + 4];
    for (; i < count; ++i) sum += x[i] * y[i];
    return sum;
  }
  // A stride of -2 over 3 elements starts at 4 and visits 4, 2, 0.
  int ix = start_position(count, *incx);
  int iy = start_position(count, *incy);
  for (int i = 0; i < count; ++i, ix += *incx, iy += *incy) sum += x[ix] * y[iy];
  return sum;
}

void daxpy(const int* n, const double* a, const double* x, const int* incx, double* y,
           const int* incy) {
  const int count = *n;
  const double factor = *a;
  // A zero factor leaves y untouched even where x holds NaN or infinity.
  if (count <= 0 || factor == 0.0) return;
  if (*incx == 1 && *incy == 1) {
    const int blocked = count - count % 4;
    int i = 0;
    for (; i < blocked; i += 4) {
      y[i] += factor * x[i];
      y[i + 1] += factor * x[i + 1];
      y[i + 2] += factor * x[i + 2];
      y[i + 3] += factor * x[i + 3];
    }
    for (; i < count; ++i) y[i] += factor * x[i];
    return;
  }
  int ix = start_position(count, *incx);
  int iy = start_position(count, *incy);
  for (int i = 0; i < count; ++i, ix += *incx, iy += *incy) y[iy] += factor * x[ix];
}

void dscal(const int* n, const double* a, double* x, const int* incx) {
  const int count = *n;
  const double factor = *a;
  if (count <= 0 || *incx <= 0) return;
  if (*incx == 1) {
    const int blocked = count - count % 5;
    int i = 0;
    for (; i < blocked; i += 5) {
      x[i] *= factor;
      x[i + 1] *= factor;
      x[i + 2] *= factor;
      x[i + 3] *= factor;
      x[i + 4] *= factor;
    }
    for (; i < count; ++i) x[i] *= factor;
    return;
  }
  // One stride past the last element: 3 elements at stride 2 give 6, so 0, 2, 4 are scaled.
  const int end = count * *incx;
  for (int position = 0; position < end; position += *incx) x[position] *= factor;
}

// BLAS level-1 kernels for the trust-region solver; every argument, the
// scalars included, is passed by address, in the argument order of the
// reference BLAS. Positions are 0-based: a stride inc visits 0, inc, 2 inc, ...
//
//   dnrm2  Euclidean norm of n elements of x with stride incx; 0 when n <= 0
//          or incx <= 0. Uses a running scale and a scaled sum of squares,
//          visiting the elements from the last one down, so it neither
//          overflows nor underflows where the norm itself is representable.
//   ddot   sum of x_i * y_i; 0 when n <= 0.
//   daxpy  y <- a * x + y; nothing when n <= 0 or a == 0.
//   dscal  x <- a * x; nothing when n <= 0 or incx <= 0.
//
// For ddot and daxpy a negative stride walks its vector backwards: it starts
// at position (1 - n) * inc and steps by inc. The stride-1 loops are unrolled
// (ddot and dscal by five, daxpy by four), the remainder done last.
#pragma once

double dnrm2(const int* n, const double* x, const int* incx);
double ddot(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy(const int* n, const double* a, const double* x, const int* incx, double* y,
           const int* incy);
void dscal(const int* n, const double* a, double* x, const int* incx);

// BLAS level-1 kernels; every argument is passed by address, in the argument
// order of the reference BLAS.
#pragma once

double dnrm2(const int* n, const double* x, const int* incx);
double ddot(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy(const int* n, const double* a, const double* x, const int* incx, double* y,
           const int* incy);
void dscal(const int* n, const double* a, double* x, const int* incx);

// The abstract objective minimised by trust_region_newton: a smooth convex
// function of n = dimension() real variables, known only through its value,
// its gradient and the product of its Hessian with a vector. The Hessian is
// never formed.
//
// CALL-ORDER CONTRACT (every objective keeps it, the solver relies on it)
//   evaluate(w)          returns f(w); may leave per-sample quantities of w in
//                        the object for the gradient that follows.
//   gradient(w, g)       writes g = grad f(w). Only ever called right after
//                        evaluate at the same w, whose leftovers it may read.
//   hessian_times(s, Hs) writes Hs = H s with H the Hessian at the w of the
//                        most recent gradient call, whatever came since.
//   Between a gradient call and later hessian_times calls the solver
//   evaluates rejected trial points, so evaluate must not disturb anything
//   hessian_times reads.
//   No operation keeps a pointer to the arrays it is given; every array has
//   dimension() doubles.
//
// Objectives are destroyed through a function pointer.
#pragma once

class function {
 public:
  virtual double evaluate(const double* w) = 0;
  virtual void gradient(const double* w, double* g) = 0;
  virtual void hessian_times(const double* s, double* Hs) = 0;
  virtual int dimension() = 0;
  virtual ~function() = default;
};

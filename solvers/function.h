// The abstract objective minimised by trust_region_newton.
// (Contract comment to be completed with the implementation.)
#pragma once

class function {
 public:
  virtual double evaluate(const double* w) = 0;
  virtual void gradient(const double* w, double* g) = 0;
  virtual void hessian_times(const double* s, double* Hs) = 0;
  virtual int dimension() = 0;
  virtual ~function() = default;
};

// Ending a solve whose numbers left the doubles.
//
// WHY. Costs or feature values large enough to overflow (a cost of 1e100, a
// feature of 1e150) used to end the solvers quietly: the trust-region solver
// met an infinite curvature, built no step and returned w = 0; Crammer-Singer
// ran on NaN. The model then predicted one class for everything and the call
// succeeded. A solver that meets a value it cannot go on from now throws
// non_finite_error instead, naming the quantity; the training driver adds the
// costs it ran at, and the front ends print the text as an error.
//
// WHERE IT IS TESTED. Only on values the solvers compute anyway, once an
// iteration or once a solve: the objective's value and gradient norm at each
// iterate and the curvature of each conjugate-gradient direction
// (trust-region), each sample's curvature before the passes and the dual
// objective after them (dual coordinate descent, Crammer-Singer). A trial
// point whose value is +infinity is still a plain rejection; a finite run
// does exactly what it did before.
#pragma once

#include <exception>
#include <string>
#include <utility>

class non_finite_error : public std::exception {
 public:
  explicit non_finite_error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The four L2-regularised primal objectives of the trust-region solver.
// (Contract comment to be completed with the implementation.)
#pragma once

#include "core/records.h"
#include "solvers/function.h"

class l2_lr_fun : public function {
 public:
  l2_lr_fun(const sample_set* samples, double positive_cost, double negative_cost);
};

class l2loss_svm_fun : public function {
 public:
  l2loss_svm_fun(const sample_set* samples, double positive_cost, double negative_cost);
};

class l2_ls_fun : public function {
 public:
  l2_ls_fun(const sample_set* samples, double positive_cost, double negative_cost);
};

class l2_exp_fun : public function {
 public:
  l2_exp_fun(const sample_set* samples, double positive_cost, double negative_cost);
};

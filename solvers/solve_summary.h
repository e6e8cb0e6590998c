// What a solve reports when it ends: every solver returns one, prints its
// closing text from it, and callers and tests read its numbers here rather
// than from the text.
#pragma once

enum class stop_reason {
  tolerance_met,    // the stopping rule's measure reached the tolerance
  iteration_limit,  // the most iterations (trust region) or passes (the duals) ran
  // Trust region only, each with its warning line (trust_region_newton.h):
  value_floor,             // "warning: f < -1.0e+32"
  reduction_not_positive,  // "warning: actred and prered <= 0"
  reduction_negligible,    // "warning: actred and prered too small"
  reduction_nan,           // "warning: actred or prered is NaN"
};

struct solve_summary {
  // Accepted Newton steps (trust region) or passes over the samples (the duals).
  int iterations = 0;
  // The trust region's conjugate-gradient steps over all its trials; 0 for the duals.
  int inner_steps = 0;
  // The trust region's f(w) at its last iterate; the duals' minimised dual
  // objective (the one their "Objective value" line prints).
  double objective = 0;
  stop_reason reason = stop_reason::tolerance_met;
  // The stopping rule's measure at the end and the bound it had to reach:
  // |grad f| against eps |grad f(0)| (trust region), the last pass's spread
  // of projected gradients (two-class dual) or its largest violation
  // (Crammer-Singer) against eps. A run stopped on the tolerance has
  // optimality <= tolerance (Crammer-Singer: below it).
  double optimality = 0;
  double tolerance = 0;
  // The duals have a duality gap: the primal objective at w plus the dual
  // objective, >= 0 up to rounding and 0 at the optimum. The trust region
  // solves the primal only and has none.
  bool has_duality_gap = false;
  double duality_gap = 0;
  int nonzero_duals = 0;    // the duals: the dual variables not zero ("nSV")
  int nonzero_weights = 0;  // the L1-regularised types: the weights not zero
};

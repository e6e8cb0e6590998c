// The usage texts of the four front ends that read options, made from the
// option table (core/option_table.h) and the table of solver kinds
// (solvers/solver_kinds.h): the calling form, each option's lines in table
// order, and what follows them.
#pragma once

#include <string>

#include "core/option_table.h"

// The whole text the front end prints for a fault in its call or its options.
std::string usage_text(front_end end);

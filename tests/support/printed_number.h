// Numbers read back from printed text, for tests that check what a solver or a
// tool reports ("Objective value = -12.5", "nSV = 7", "#iter = 3").
#pragma once

#include <string>

// The number printed right after the first "key = " in text, read as strtod
// reads it (so 1e-05, -inf and nan come back as they were printed). When the
// key or the number is missing, the calling test fails, naming both, and the
// result is NaN.
double printed_number(const std::string& text, const std::string& key);

// Option texts are split into tokens the same way by every front end (the
// training and the prediction options of the MATLAB modules, the fuzzers).
#pragma once

#include <string>
#include <vector>

// Tokens separated by runs of spaces; tabs and other white space are part of
// a token. Leading and trailing spaces give no token.
std::vector<std::string> split_at_spaces(const std::string& text);

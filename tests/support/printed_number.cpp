/*
 * Finds a key by plain substring search, so "SV" would also match inside "nSV = 7", and parses
 * what follows it.
 */
#include "support/printed_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

double printed_number(const std::string& text, const std::string& key) {
  const std::string marker = key + " = ";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) {
    ADD_FAILURE() << "\"" << marker << "\" not printed in:\n" << text;
    return std::nan("");
  }
  const char* start = text.c_str() + at + marker.size();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // strtod leaves end at start when it parses nothing, which tells a missing number from a printed
  // 0.
  if (end == start) {
    ADD_FAILURE() << "no number after \"" << marker << "\" in:\n" << text;
    return std::nan("");
  }
  return value;
}

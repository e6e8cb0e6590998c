// Shared by the front-end tests: a fixture that checks every test leaves no
// array and no mxMalloc block alive, and small readers of results.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "standin.h"

class frontend_test : public ::testing::Test {
 protected:
  // The test body's arrays (arguments and outputs) are gone by now.
  void TearDown() override {
    EXPECT_EQ(standin::live_arrays(), 0u) << "arrays left alive";
    EXPECT_EQ(standin::live_blocks(), 0u) << "mxMalloc blocks not freed";
    standin::set_transpose_fails(false);
    standin::throw_at_create(0);
  }
};

// A vector of owned arrays (an initializer list cannot move them in).
template <class... arrays>
std::vector<standin::array_ptr> array_list(arrays&&... items) {
  std::vector<standin::array_ptr> list;
  (list.push_back(std::move(items)), ...);
  return list;
}

// Names paired with arrays, for standin::structure.
inline std::vector<std::pair<std::string, standin::array_ptr>> array_list_named(
    const std::vector<std::string>& names, std::vector<standin::array_ptr> arrays) {
  std::vector<std::pair<std::string, standin::array_ptr>> fields;
  for (std::size_t f = 0; f < names.size(); ++f)
    fields.emplace_back(names[f], std::move(arrays.at(f)));
  return fields;
}

inline bool is_empty_double(const mxArray* array) {
  return array != nullptr && mxIsDouble(array) && !mxIsSparse(array) && mxGetM(array) == 0 &&
         mxGetN(array) == 0;
}

inline double scalar_value(const mxArray* array) {
  EXPECT_EQ(mxGetM(array) * mxGetN(array), 1u);
  return standin::values(array).at(0);
}

// Equal as bit patterns, so NaNs compare and -0 differs from 0.
inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

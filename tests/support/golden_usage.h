// The usage texts the front ends must print, kept once in tests/usage/ and
// read by the C++ tests and the Octave suite alike: a new option changes its
// front end's file and nothing else in the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// The exact text of tests/usage/<name>.txt: "train", "predict", "kelp-train", "kelp-train-mpi",
// "kelp-predict". Found beside this header, as CMake compiles it by its full
// path; a missing file is a broken checkout and throws.
inline std::string golden_usage(const std::string& name) {
  const std::string here = __FILE__;
  const std::string path = here.substr(0, here.rfind('/')) + "/../usage/" + name + ".txt";
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("no golden usage text " + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Captures what the code under test writes to the process's standard output
// or standard error (the solvers' progress, the core's warnings), so tests can
// compare it byte for byte.
#pragma once

#include <string>

class captured_stream {
 public:
  enum which { standard_output = 1, standard_error = 2 };
  explicit captured_stream(which stream = standard_output);
  ~captured_stream();
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;

  // Everything written since construction; ends the capture.
  std::string finish();

 private:
  int descriptor_;
  int saved_descriptor_ = -1;
  int capture_file_ = -1;
  bool finished_ = false;
  std::string text_;
};

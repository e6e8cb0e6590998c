// A fixture that runs the shell tools as a user runs them, inside a scratch
// folder of the test's own: file names are relative to it, and the tool's
// standard input is empty.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_folder.h"

struct tool_result {
  int status;  // the exit code; -1 when the tool did not exit by itself
  std::string out;
  std::string err;
};

class tool_folder : public ::testing::Test {
 protected:
  explicit tool_folder(const char* prefix) : scratch_(prefix) {}

  std::string path(const std::string& name) const { return scratch_.path(name); }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const { return file_contents(path(name)); }
  // The tool's output goes to tool.out and tool.err in the folder, which a
  // test may read again afterwards.
  tool_result run(const char* tool, const std::string& arguments) const;

 private:
  scratch_folder scratch_;
};

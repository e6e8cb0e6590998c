/*
 * Writes a test's input files and runs tools through the shell, collecting exit code and output.
 */
#include "support/tool_folder.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

void tool_folder::write(const std::string& name, const std::string& text) const {
  std::ofstream(path(name), std::ios::binary) << text;
}

tool_result tool_folder::run(const char* tool, const std::string& arguments) const {
  // The redirections apply after cd, so each run overwrites tool.out and tool.err in the scratch
  // folder.
  const std::string command = "cd '" + scratch_.name() + "' && '" + tool + "' " + arguments +
                              " >tool.out 2>tool.err </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("tool.out"), read("tool.err")};
}

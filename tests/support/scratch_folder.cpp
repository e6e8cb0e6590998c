/*
 * Makes a uniquely named folder under /tmp, removes it with its contents on destruction, and reads
 * files back whole as bytes.
 */
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

scratch_folder::scratch_folder(const char* prefix) {
  // mkdtemp replaces the X's in place, so it needs this writable copy, and name_ is set only once
  // it succeeds.
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr)
    throw std::runtime_error("cannot make " + pattern + ": " + std::strerror(errno));
  name_ = pattern;
}

scratch_folder::~scratch_folder() {
  std::error_code ignored;  // a test that failed may leave what it cannot remove
  std::filesystem::remove_all(name_, ignored);
}

std::string file_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

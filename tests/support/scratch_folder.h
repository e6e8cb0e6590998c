// A folder of its own for a test's files, so that tests running at once never
// meet, and removed with everything in it when the test ends.
#pragma once

#include <string>

class scratch_folder {
 public:
  // A new folder /tmp/<prefix>_XXXXXX; throws std::runtime_error when it
  // cannot be made, which fails the test that needed it.
  explicit scratch_folder(const char* prefix);
  ~scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const std::string& name() const { return name_; }
  std::string path(const std::string& file) const { return name_ + "/" + file; }

 private:
  std::string name_;
};

// The bytes of a file; empty when it cannot be read.
std::string file_contents(const std::string& path);

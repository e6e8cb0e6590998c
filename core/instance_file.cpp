#include "core/instance_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/option_text.h"

namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string line_problem(const char* path, long line, const std::string& text) {
  return std::string(path) + " line " + std::to_string(line) + ": '" + text + "' is not a number";
}

}  // namespace

bool read_instance_values(const char* path, std::vector<double>* values, std::string* error) {
  std::unique_ptr<std::FILE, file_closer> file(std::fopen(path, "rb"));
  if (!file) {
    *error = std::string("can't open ") + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  long line = 0;
  int c;
  bool open_line = false;
  // A line is taken at its line feed, or at the end of the file when it holds
  // anything: a final line feed adds no empty line.
  while (true) {
    c = std::fgetc(file.get());
    if (c != EOF && c != '\n') {
      text.push_back(static_cast<char>(c));
      open_line = true;
      continue;
    }
    if (c == EOF && !open_line) break;
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();  // a file written on Windows
    double value;
    if (text.find('\0') != std::string::npos || !read_real_value(text.c_str(), &value)) {
      *error = line_problem(path, line, text);
      return false;
    }
    values->push_back(value);
    text.clear();
    open_line = false;
    if (c == EOF) break;
  }
  if (std::ferror(file.get())) {
    *error = std::string("can't read ") + path;
    return false;
  }
  return true;
}

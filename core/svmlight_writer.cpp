#include "core/svmlight_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/atomic_file.h"

namespace {

// Text is gathered in a block and written a block at a time: fprintf per
// entry would be several times slower than the reader.
class block_writer {
 public:
  explicit block_writer(std::FILE* file) : file_(file) {}
  bool ok() const { return ok_; }

  // Room for one entry: an int, a ':' or blank, and a double's shortest form.
  char* room() {
    if (sizeof block_ - used_ < 64) flush();
    return block_ + used_;
  }
  void advance(char* to) { used_ = static_cast<std::size_t>(to - block_); }
  // Text of any length, such as a class name.
  void put(const std::string& text) {
    if (sizeof block_ - used_ < text.size()) flush();
    if (text.size() >= sizeof block_) {
      if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
      return;
    }
    std::memcpy(block_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void flush() {
    if (used_ > 0 && std::fwrite(block_, 1, used_, file_) != used_) ok_ = false;
    used_ = 0;
  }

 private:
  std::FILE* file_;
  char block_[1 << 16];
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string svmlight_name_problem(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name.find('\0') != std::string::npos) return "holds a NUL byte";
  if (name.find_first_of(" \t\n\v\f\r") != std::string::npos) return "holds white space";
  if (name.find('#') != std::string::npos) return "holds a '#', which starts a comment";
  return "";
}

bool write_svmlight_file(const char* path, const sample_set& samples, std::string* error,
                         const std::vector<std::string>* label_names) {
  atomic_file file;
  std::string reason;
  if (!file.open(path, &reason)) {
    *error = std::string(path) + ": cannot write: " + reason;
    return false;
  }
  std::unique_ptr<block_writer> out(new block_writer(file.stream()));
  for (int i = 0; i < samples.count && out->ok(); ++i) {
    char* p;
    if (label_names != nullptr) {
      out->put((*label_names)[i]);
    } else if (samples.task == task_kind::regression) {
      p = out->room();
      p = std::to_chars(p, p + 40, samples.targets[i]).ptr;
      out->advance(p);
    } else {
      p = out->room();
      p = std::to_chars(p, p + 16, samples.labels[i]).ptr;
      out->advance(p);
    }
    for (const feature_entry* e = samples.rows[i]; e->index != -1; ++e) {
      if (e->value == 0) continue;
      p = out->room();
      *p++ = ' ';
      p = std::to_chars(p, p + 16, e->index).ptr;
      *p++ = ':';
      p = std::to_chars(p, p + 40, e->value).ptr;
      out->advance(p);
    }
    p = out->room();
    *p++ = '\n';
    out->advance(p);
  }
  out->flush();
  // A failed block leaves its errno for commit, which reports the stream's error.
  if (!file.commit(&reason)) {
    *error = std::string(path) + ": cannot write: " + reason;
    return false;
  }
  return true;
}

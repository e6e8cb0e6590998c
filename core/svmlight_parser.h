// The line grammar of core/svmlight_reader.h, for the reader's own use: one
// parser per run of whole lines (the whole text of a serial read, one chunk
// of a parallel one, or a stream's lines as they arrive), gathering labels,
// rows and comments in storage of its own that it hands over at the end.
// Messages are the reader's without the "name:line: " in front.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "solvers/records.h"

// The parser of one run of whole lines: the whole text in a serial read, one
// chunk of it in a parallel read, or the lines of a stream as they arrive
// (parse may be called again with the lines that follow). Failures are kept
// as a text and a line number counted from the parser's first line, so that a
// chunk's error can be placed in the file once the lines before it are known.
class svmlight_parser {
 public:
  // With keep_names, each label token is kept whole as a name (names()) and
  // the label array holds 0s. With task regression each label token is a
  // real target instead, into a target array (no label array at all).
  svmlight_parser(double bias, bool keep_comments, bool keep_names = false,
                  task_kind task = task_kind::classification)
      : bias_(bias),
        keep_comments_(keep_comments),
        keep_names_(keep_names),
        targets_wanted_(task == task_kind::regression) {}
  ~svmlight_parser() {
    std::free(labels_);
    std::free(targets_);
    std::free(entries_);
  }
  svmlight_parser(const svmlight_parser&) = delete;
  svmlight_parser& operator=(const svmlight_parser&) = delete;

  // Parses every line of [text, text + size); the last one may lack its line
  // end only when nothing follows it. False on the first malformed line.
  bool parse(const char* text, std::size_t size);
  // The storage block reserved up front, a first guess of one entry per 8
  // bytes of text ("12:0.5 " is 7); it grows if the text is denser.
  void reserve_for(std::size_t size);

  long long lines() const { return line_number_; }
  std::size_t count() const { return row_starts_.size(); }
  int max_index() const { return max_index_; }
  const std::string& failure() const { return failure_; }
  std::vector<std::string>& comments() { return comments_; }
  std::vector<std::string>& names() { return names_; }

  // Trims the storage and gives up labels, targets and entries (the caller
  // frees them); rows are made from row_starts() into the entries. A
  // regression parse gives *labels nullptr, any other *targets nullptr.
  void release_storage(int** labels, double** targets, feature_entry** entries);
  const std::vector<std::size_t>& row_starts() const { return row_starts_; }
  std::size_t entries_used() const { return entries_used_; }

  // Whether [begin, end) holds a NUL byte: what fails a line (see fail), and
  // what a stream checks of a line still arriving.
  static bool holds_nul(const char* begin, const char* end) {
    return std::memchr(begin, '\0', end - begin) != nullptr;
  }

 private:
  bool parse_line(const char* p, const char* end);
  bool parse_label(const char*& p, const char* end);
  bool parse_target(const char*& p, const char* end);
  bool parse_feature(const char*& p, const char* end, int* previous_index);
  bool fail(const std::string& what);

  double bias_;
  bool keep_comments_;
  bool keep_names_;
  bool targets_wanted_;
  std::vector<std::string> comments_;
  std::vector<std::string> names_;
  long long line_number_ = 0;
  std::string failure_;
  const char* line_begin_ = nullptr;  // the line being parsed, up to its comment
  const char* line_text_end_ = nullptr;

  int* labels_ = nullptr;
  std::size_t label_capacity_ = 0;
  double* targets_ = nullptr;
  std::size_t target_capacity_ = 0;
  feature_entry* entries_ = nullptr;
  std::size_t entry_capacity_ = 0;
  std::size_t entries_used_ = 0;
  std::vector<std::size_t> row_starts_;  // offsets: the block moves while it grows
  int max_index_ = 0;
};

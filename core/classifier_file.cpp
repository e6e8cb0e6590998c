#include "core/classifier_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/class_names.h"
#include "core/memory_check.h"
#include "core/owned.h"

namespace {

// ---------------------------------------------------------------- writing

// A regression file has no class lines: classes, names or sigmoids in a
// regression model would be lost on the way, and the model read back another.
bool has_classes_of_regression(const classifier* model) {
  return is_regression_type(model->params.solver_type) &&
         (model->nr_class != 0 || model->class_names != nullptr || model->sigmoid != nullptr);
}

// Refusals, each against a fault the writer would otherwise commit: an unknown
// type has no name to write, and a missing array would be dereferenced.
bool writable(const classifier* model) {
  if (find_solver_kind(model->params.solver_type) == nullptr) return false;
  if (has_classes_of_regression(model)) return false;
  if (model->label == nullptr && model->nr_class > 0) return false;
  // A name holding a line break would read back as two names.
  if (model->class_names != nullptr)
    for (int k = 0; k < model->nr_class; ++k)
      if (!class_name_problem(model->class_names[k]).empty()) return false;
  const long long weights = static_cast<long long>(weight_rows(model->nr_feature, model->bias)) *
                            weight_columns(model->nr_class, model->params.solver_type);
  return model->w != nullptr || weights <= 0;
}

// %.17g: a probability read back is the one the model gave.
void write_sigmoids(std::FILE* stream, const double* sigmoid, int columns) {
  for (int part = 0; part < 2; ++part) {
    std::fputs(part == 0 ? "sigmoid_a" : "sigmoid_b", stream);
    for (int k = 0; k < columns; ++k) std::fprintf(stream, " %.17g", sigmoid[2 * k + part]);
    std::fputs("\n", stream);
  }
}

void write_lines(std::FILE* stream, const classifier* model) {
  const int columns = weight_columns(model->nr_class, model->params.solver_type);
  const int rows = weight_rows(model->nr_feature, model->bias);
  std::fprintf(stream, "solver_type %s\n", find_solver_kind(model->params.solver_type)->name);
  if (!is_regression_type(model->params.solver_type)) {
    std::fprintf(stream, "nr_class %d\n", model->nr_class);
    std::fputs("label", stream);
    for (int k = 0; k < model->nr_class; ++k) std::fprintf(stream, " %d", model->label[k]);
    std::fputs("\n", stream);
  }
  if (model->class_names != nullptr) {
    std::fputs("class_names\n", stream);
    for (int k = 0; k < model->nr_class; ++k) std::fprintf(stream, "%s\n", model->class_names[k]);
  }
  std::fprintf(stream, "nr_feature %d\n", model->nr_feature);
  std::fprintf(stream, "bias %.16g\n", model->bias);
  if (model->sigmoid != nullptr) write_sigmoids(stream, model->sigmoid, columns);
  std::fputs("w\n", stream);
  for (int j = 0; j < rows; ++j) {
    const double* row = model->w + static_cast<std::size_t>(j) * columns;
    for (int k = 0; k < columns; ++k) std::fprintf(stream, "%.16g ", row[k]);
    std::fputs("\n", stream);
  }
}

// ---------------------------------------------------------------- reading

// "%80s" stores at most 80 characters and then its terminator.
constexpr int word_capacity = 81;

// Arrays of a claimed size are grown in steps from this many elements, so that
// memory follows the numbers actually present in the file.
constexpr long long first_block = 4096;

struct file_reader {
  std::FILE* stream;
  char word[word_capacity];
  std::string* error;   // nullptr: messages go to standard error
  bool at_end = false;  // the message is about the file ending early

  bool next_word() { return std::fscanf(stream, "%80s", word) == 1; }

  // One message line, to standard error or into *error without its line feed.
  void say(const char* format, va_list arguments) {
    if (error == nullptr) {
      std::vfprintf(stderr, format, arguments);
      return;
    }
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    *error = text;
    if (!error->empty() && error->back() == '\n') error->pop_back();
  }

  [[gnu::format(printf, 2, 3)]] bool reject(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    say(format, arguments);
    va_end(arguments);
    return false;
  }

  // The file gave out where more was due. A read error is reported by the
  // caller's result alone, as for a failed close; a plain end is explained.
  [[gnu::format(printf, 2, 3)]] bool ended(const char* format, ...) {
    if (std::ferror(stream)) return false;
    at_end = true;
    va_list arguments;
    va_start(arguments, format);
    say(format, arguments);
    va_end(arguments);
    return false;
  }

  bool next_value(const char* key) {
    return next_word() || ended("model file ends before the value of %s\n", key);
  }
};

// Header values are taken as whole words and must be numbers to their last
// character: "%d" would wrap a number beyond int and accept "2x" as 2.
bool parse_int(file_reader& in, const char* key, long minimum, int* out) {
  const char* word = in.word;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(word, &end, 10);
  if (end == word || *end != '\0')
    return in.reject("invalid value of %s in model file: [%s]\n", key, word);
  if (errno == ERANGE || value < minimum || value > INT_MAX)
    return in.reject("%s out of range in model file: [%s]\n", key, word);
  *out = static_cast<int>(value);
  return true;
}

// Like "%lf": inf and nan are numbers, and a value beyond the range of double
// saturates to infinity.
bool parse_real(file_reader& in, const char* key, double* out) {
  const char* word = in.word;
  char* end = nullptr;
  const double value = std::strtod(word, &end);
  if (end == word || *end != '\0')
    return in.reject("invalid value of %s in model file: [%s]\n", key, word);
  *out = value;
  return true;
}

// realloc that throws like allocate_array; on failure the old block stays valid.
template <class T>
T* grow_block(T* block, long long count) {
  void* grown = std::realloc(block, static_cast<std::size_t>(count) * sizeof(T));
  if (grown == nullptr) throw std::bad_alloc();
  return static_cast<T*>(grown);
}

// Reads count values with read_one(element, position) into a new array stored
// in *block. The array grows as values arrive (doubling, capped at count), so a
// file that claims a huge count and ends early costs memory in proportion to
// its own length. *block belongs to the model throughout, so a failure part way
// leaves nothing to leak.
template <class T, class Read>
bool read_growing(T** block, long long count, Read read_one) {
  long long capacity = count < first_block ? count : first_block;
  *block = allocate_array<T>(static_cast<std::size_t>(capacity));
  for (long long i = 0; i < count; ++i) {
    if (i == capacity) {
      capacity = 2 * capacity < count ? 2 * capacity : count;
      *block = grow_block(*block, capacity);
    }
    if (!read_one(&(*block)[i], i)) return false;
  }
  return true;
}

enum header_key { key_solver_type, key_nr_class, key_label, key_nr_feature, key_bias, key_count };
const char* const header_keys[key_count] = {"solver_type", "nr_class", "label", "nr_feature",
                                            "bias"};

bool read_solver_type(file_reader& in, classifier* model) {
  if (!in.next_value("solver_type")) return false;
  const solver_kind_info* kind = find_solver_kind(in.word);
  if (kind == nullptr) return in.reject("unknown solver type.\n");
  model->params.solver_type = kind->type;
  return true;
}

bool read_labels(file_reader& in, classifier* model) {
  // A second label line replaces the first.
  std::free(model->label);
  model->label = nullptr;
  const int count = model->nr_class;
  return read_growing(&model->label, count, [&](int* label, long long i) {
    if (!in.next_word()) return in.ended("model file ends after %lld of %d labels\n", i, count);
    return parse_int(in, "label", INT_MIN, label);
  });
}

// The rest of the "class_names" line, blanks only, then nr_class lines taken
// whole, each one name; a "\r" before the line feed is the line end of a file
// gone through a CRLF conversion (a name never holds one). The names are read
// a byte at a time: "%s" would stop at a blank, and a name may be all blanks.
// They are kept aside until the header is whole: a later nr_class line may
// still change the count they must match.
bool read_class_names(file_reader& in, int count, std::vector<std::string>* names) {
  names->clear();  // a second block replaces the first
  int c;
  while ((c = std::fgetc(in.stream)) != '\n') {
    if (c == EOF) return in.ended("model file ends after class_names\n");
    if (c == ' ' || c == '\t' || c == '\r') continue;
    std::ungetc(c, in.stream);
    in.next_word();
    return in.reject("text after class_names in model file: [%s]\n", in.word);
  }
  std::string name;
  for (int k = 0; k < count; ++k) {
    name.clear();
    while ((c = std::fgetc(in.stream)) != '\n') {
      if (c == EOF) return in.ended("model file ends after %d of %d class names\n", k, count);
      name.push_back(static_cast<char>(c));
    }
    if (!name.empty() && name.back() == '\r') name.pop_back();
    // What the writer could not write back: a name ends at a NUL byte once it
    // is a C string, and a carriage return inside would end its line.
    if (name.find('\0') != std::string::npos)
      return in.reject("class name %d in model file holds a NUL byte\n", k + 1);
    const std::string problem = class_name_problem(name);
    if (!problem.empty())
      return in.reject("class name %d in model file %s\n", k + 1, problem.c_str());
    names->push_back(name);
  }
  // Two classes of one name: a test instance of that name would be counted
  // right against one of them only.
  std::vector<std::string> sorted(*names);
  std::sort(sorted.begin(), sorted.end());
  const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
  if (twice != sorted.end())
    return in.reject("class name [%s] appears twice in model file\n", twice->c_str());
  return true;
}

// One sigmoid line: a value per weight column, of the type and class count
// read so far.
bool read_sigmoid_line(file_reader& in, const char* key, const classifier* model,
                       std::vector<double>* values) {
  const int columns = weight_columns(model->nr_class, model->params.solver_type);
  values->clear();
  for (int k = 0; k < columns; ++k) {
    if (!in.next_word())
      return in.ended("model file ends after %d of %d values of %s\n", k, columns, key);
    double value;
    if (!parse_real(in, key, &value)) return false;
    values->push_back(value);
  }
  return true;
}

// sigmoid_a and sigmoid_b, which only a calibrated model has, come together
// and hold a value per column of the final type and class count: a count
// that no longer matches would pair columns with another class's sigmoid.
bool take_sigmoids(file_reader& in, classifier* model, const std::vector<double> (&parts)[2],
                   const bool (&seen)[2]) {
  if (!seen[0] && !seen[1]) return true;
  if (!seen[0] || !seen[1])
    return in.reject("model file has %s without %s\n", seen[0] ? "sigmoid_a" : "sigmoid_b",
                     seen[0] ? "sigmoid_b" : "sigmoid_a");
  const std::size_t columns = weight_columns(model->nr_class, model->params.solver_type);
  for (int part = 0; part < 2; ++part)
    if (parts[part].size() != columns)
      return in.reject("model file has %zu values of %s for %zu weight columns\n",
                       parts[part].size(), part == 0 ? "sigmoid_a" : "sigmoid_b", columns);
  model->sigmoid = allocate_array<double>(2 * columns);
  for (std::size_t k = 0; k < columns; ++k) {
    model->sigmoid[2 * k] = parts[0][k];
    model->sigmoid[2 * k + 1] = parts[1][k];
  }
  return true;
}

// Reads key lines up to "w". Every key must have been seen by then, and the
// label array must still match nr_class (a later nr_class line may change it).
bool read_header(file_reader& in, classifier* model) {
  bool seen[key_count] = {};
  int label_count = 0;
  bool named = false;  // a class_names block seen
  std::vector<std::string> names;
  std::vector<double> sigmoid_parts[2];
  bool sigmoid_seen[2] = {};
  for (;;) {
    if (!in.next_word()) return in.ended("model file ends before the weight block\n");
    bool ok = false;
    header_key key = key_count;
    if (std::strcmp(in.word, "solver_type") == 0) {
      key = key_solver_type;
      ok = read_solver_type(in, model);
    } else if (std::strcmp(in.word, "nr_class") == 0) {
      key = key_nr_class;
      ok = in.next_value("nr_class") && parse_int(in, "nr_class", 0, &model->nr_class);
    } else if (std::strcmp(in.word, "nr_feature") == 0) {
      key = key_nr_feature;
      ok = in.next_value("nr_feature") && parse_int(in, "nr_feature", 0, &model->nr_feature);
    } else if (std::strcmp(in.word, "bias") == 0) {
      key = key_bias;
      ok = in.next_value("bias") && parse_real(in, "bias", &model->bias);
    } else if (std::strcmp(in.word, "w") == 0) {
      break;
    } else if (std::strcmp(in.word, "sigmoid_a") == 0 || std::strcmp(in.word, "sigmoid_b") == 0) {
      const int part = in.word[8] == 'a' ? 0 : 1;
      const char* name = part == 0 ? "sigmoid_a" : "sigmoid_b";
      if (!seen[key_nr_class] || !seen[key_solver_type])
        return in.reject("%s line before nr_class and solver_type in model file\n", name);
      if (!read_sigmoid_line(in, name, model, &sigmoid_parts[part])) return false;
      sigmoid_seen[part] = true;
      continue;
    } else if (std::strcmp(in.word, "label") == 0) {
      key = key_label;
      if (!seen[key_nr_class]) return in.reject("label line before nr_class in model file\n");
      ok = read_labels(in, model);
      label_count = model->nr_class;
    } else if (std::strcmp(in.word, "class_names") == 0) {
      if (!seen[key_nr_class]) return in.reject("class_names line before nr_class in model file\n");
      if (!read_class_names(in, model->nr_class, &names)) return false;
      named = true;
      continue;
    } else {
      return in.reject("unknown text in model file: [%s]\n", in.word);
    }
    if (!ok) return false;
    seen[key] = true;
  }
  // A regression type's file has no class lines (a later solver_type line
  // may still have changed the type, so this waits for the whole header).
  const bool regression = seen[key_solver_type] && is_regression_type(model->params.solver_type);
  for (int key = 0; key < key_count; ++key) {
    const bool class_line = key == key_nr_class || key == key_label;
    if (regression && class_line && seen[key])
      return in.reject("model file of regression type %s has a %s line\n",
                       find_solver_kind(model->params.solver_type)->name, header_keys[key]);
    if (!seen[key] && !(regression && class_line))
      return in.reject("model file lacks %s before w\n", header_keys[key]);
  }
  if (label_count != model->nr_class)
    return in.reject("model file has %d labels for nr_class %d\n", label_count, model->nr_class);
  if (named && static_cast<int>(names.size()) != model->nr_class)
    return in.reject("model file has %d class names for nr_class %d\n",
                     static_cast<int>(names.size()), model->nr_class);
  if (named) set_class_names(model, names);
  return take_sigmoids(in, model, sigmoid_parts, sigmoid_seen);
}

// The weight block: rows x columns numbers, any white space between them.
// Every index into w elsewhere is int arithmetic, (j - 1) * columns + k, so the
// whole matrix must stay within INT_MAX weights.
bool read_weights(file_reader& in, classifier* model) {
  const long long rows = model->nr_feature + (model->bias >= 0 ? 1LL : 0LL);
  const long long columns = weight_columns(model->nr_class, model->params.solver_type);
  const long long count = rows * columns;  // at most (INT_MAX + 1) * INT_MAX: no overflow
  if (count > INT_MAX)
    return in.reject("model file weight matrix too large: %lld rows x %lld columns\n", rows,
                     columns);
  // Without classes there are no weights to be too many, but the bias column
  // still needs an int feature number: prediction puts it at nr_feature + 1.
  if (rows > INT_MAX)
    return in.reject("nr_feature %d leaves no room for the bias feature (bias %g) in model file\n",
                     model->nr_feature, model->bias);
  // A real file of that many weights would be read in full, and only then be
  // found too large to hold: refused before the first weight.
  const std::string refusal = memory_refusal(
      static_cast<double>(count) * sizeof(double),
      "the weights of a model of " + std::to_string(model->nr_feature) + " features");
  if (!refusal.empty()) return in.reject("%s\n", refusal.c_str());
  return read_growing(&model->w, count, [&](double* weight, long long i) {
    const int got = std::fscanf(in.stream, "%lf", weight);
    if (got == 1) return true;
    if (got == 0) return in.reject("invalid weight %lld of %lld in model file\n", i + 1, count);
    return in.ended("model file ends after %lld of %lld weights\n", i, count);
  });
}

// The writer ends the weight block with a line feed and adds nothing: a file
// without it was cut short (a cut inside the last number still reads as a
// number), and any word after it is another file's text, such as a second
// model written onto the same path. Trailing white space is harmless.
bool read_block_end(file_reader& in) {
  int c;
  while ((c = std::fgetc(in.stream)) != '\n') {
    if (c == EOF) return in.ended("model file ends before the line end of its weight block\n");
    if (!std::isspace(c)) break;
  }
  while (c != EOF && std::isspace(c)) c = std::fgetc(in.stream);
  if (c == EOF) return !std::ferror(in.stream);
  std::ungetc(c, in.stream);
  in.next_word();
  return in.reject("text after the weight block in model file: [%s]\n", in.word);
}

classifier* new_empty_model() {
  classifier* model = allocate_array<classifier>(1);
  *model = classifier{};  // params zeroed, no arrays yet
  return model;
}

}  // namespace

int write_classifier_stream(std::FILE* stream, const classifier* model) {
  if (!writable(model)) return -1;
  write_lines(stream, model);
  return std::ferror(stream) ? -1 : 0;
}

int write_classifier_file(const char* path, const classifier* model, std::string* reason) {
  if (!writable(model)) {  // before the temporary file is made
    *reason = has_classes_of_regression(model)
                  ? "the model is of a regression type but has classes, which its file cannot hold"
                  : "the model has an unknown solver type or lacks its labels or weights";
    return -1;
  }
  const bool written = write_file_atomically(
      path, [&](std::FILE* stream) { return write_classifier_stream(stream, model) == 0; }, reason);
  return written ? 0 : -1;
}

int write_classifier_file(const char* path, const classifier* model) {
  std::string reason;
  return write_classifier_file(path, model, &reason);
}

namespace {

classifier* read_model(std::FILE* stream, file_reader& in) {
  try {
    classifier_ptr model(new_empty_model());
    if (!read_header(in, model.get()) || !read_weights(in, model.get()) || !read_block_end(in))
      return nullptr;
    if (std::ferror(stream)) return nullptr;
    return model.release();
  } catch (const std::bad_alloc&) {
    // A file is outside input: running out of memory on it is a failed read,
    // reported like the others, not an exception for the caller.
    in.reject("out of memory reading model file\n");
    return nullptr;
  }
}

// The line the reader stopped on, counted from the start of the stream: the
// failing word ends at the stream position, while a file that ended early is
// blamed on its last line that holds anything.
long long stopped_line(std::FILE* stream, bool at_end) {
  const long position = std::ftell(stream);
  if (position < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return 0;
  long long line = 1, last_word_line = 1;
  for (long i = 0; i < position; ++i) {
    const int c = std::fgetc(stream);
    if (c == EOF) break;
    if (c == '\n')
      ++line;
    else if (!std::isspace(c))
      last_word_line = line;
  }
  return at_end ? last_word_line : line;
}

}  // namespace

classifier* read_classifier_stream(std::FILE* stream) {
  file_reader in{stream, {}, nullptr};
  return read_model(stream, in);
}

classifier* read_classifier_file(const char* path) {
  std::FILE* stream = std::fopen(path, "r");
  if (stream == nullptr) return nullptr;
  classifier* model = read_classifier_stream(stream);
  if (std::fclose(stream) != 0) {
    release_classifier(model);
    return nullptr;
  }
  return model;
}

classifier* read_classifier_file(const char* path, std::string* error) {
  error->clear();
  auto failed = [&](const char* what) {
    *error = std::string(path) + ": " + what + ": " + std::strerror(errno);
    return nullptr;
  };
  std::FILE* stream = std::fopen(path, "r");
  if (stream == nullptr) return failed("cannot open");
  std::string reason;
  file_reader in{stream, {}, &reason};
  classifier* model = read_model(stream, in);
  const int read_errno = errno;
  if (model == nullptr && reason.empty()) {
    std::fclose(stream);
    errno = read_errno;
    return failed("cannot read");
  }
  if (model == nullptr)
    *error =
        std::string(path) + ":" + std::to_string(stopped_line(stream, in.at_end)) + ": " + reason;
  if (std::fclose(stream) != 0 && model != nullptr) {
    release_classifier(model);
    return failed("cannot close");
  }
  return model;
}

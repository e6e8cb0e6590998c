#include "core/svmlight_reader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/memory_check.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) ++p;
  return p;
}

const char* token_end(const char* p, const char* end) {
  while (p != end && !is_blank(*p)) ++p;
  return p;
}

// A block of many MiB is filled front to back: in 2 MiB pages it costs one
// page fault where 4 KiB pages cost 512: a read of the benchmark's file took
// a quarter less time serially, and up to half less on 15 threads.
// Only a request; the kernel may refuse it.
void ask_for_huge_pages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  if (bytes < 4 * huge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

// Grows a malloc'ed block to hold at least `needed` elements, by half again
// its size at least, so that n appends cost O(log n) reallocations.
template <class T>
void reserve_block(T*& block, std::size_t& capacity, std::size_t needed) {
  if (needed <= capacity) return;
  std::size_t next = capacity + capacity / 2 + 64;
  if (next < needed) next = needed;
  if (next > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  void* grown = std::realloc(block, next * sizeof(T));
  if (grown == nullptr) throw std::bad_alloc();
  block = static_cast<T*>(grown);
  capacity = next;
  ask_for_huge_pages(block, next * sizeof(T));
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The common int, written as an optional '-' and at most 10 digits; nullptr for
// anything else (the caller then takes the general route, which also finds
// the error). Faster than from_chars, which is not inlined.
inline const char* parse_plain_int(const char* p, const char* end, int* value) {
  bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* first = p;
  std::uint64_t magnitude = 0;
  while (p != end && is_digit(*p) && p - first < 11) magnitude = magnitude * 10 + (*p++ - '0');
  if (p == first || p - first > 10) return nullptr;
  if (magnitude > static_cast<std::uint64_t>(INT_MAX) + negative) return nullptr;
  *value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<int>(magnitude);
  return p;
}

// The common value, a plain decimal such as "0.1234" or "-12.5", by Clinger's
// fast path: when the digits, read as a whole number m, are at most 2^53 and
// there are k <= 22 of them after the point, m and 10^k are exact doubles and
// the one division m / 10^k is correctly rounded, so the result equals
// from_chars's to the last bit. nullptr for anything else (an exponent, more
// digits, "inf", no digits), which takes the general route.
inline const char* parse_plain_decimal(const char* p, const char* end, double* value) {
  static const double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;
  while (p != end && is_digit(*p) && digits < 20) {
    mantissa = mantissa * 10 + (*p++ - '0');
    ++digits;
  }
  int fraction_digits = 0;
  if (p != end && *p == '.') {
    ++p;
    while (p != end && is_digit(*p) && digits < 20) {
      mantissa = mantissa * 10 + (*p++ - '0');
      ++digits;
      ++fraction_digits;
    }
  }
  if (digits == 0 || digits >= 20 || fraction_digits > 22) return nullptr;
  if (p != end && (is_digit(*p) || *p == 'e' || *p == 'E')) return nullptr;
  if (mantissa > (std::uint64_t{1} << 53)) return nullptr;
  double magnitude = static_cast<double>(mantissa) / powers_of_ten[fraction_digits];
  *value = negative ? -magnitude : magnitude;
  return p;
}

// A real number over [p, end): an optional '+' (from_chars takes only '-'),
// then the general format. Returns the first byte not used, or nullptr when
// nothing parses. A value beyond the double range comes back as +-infinity and
// an underflow as the nearest double (0 or a denormal), as strtod gives them.
const char* parse_real(const char* p, const char* end, double* value) {
  const char* start = p;
  if (p != end && *p == '+') {
    ++p;
    if (p != end && *p == '-') return nullptr;  // "+-1"
  }
  auto [stop, ec] = std::from_chars(p, end, *value);
  if (ec == std::errc::invalid_argument) return nullptr;
  if (ec == std::errc::result_out_of_range) {
    // Rare: redo the number with strtod on a NUL-terminated copy, which yields
    // HUGE_VAL on overflow and the rounded tiny value on underflow.
    std::string copy(start, stop);
    *value = std::strtod(copy.c_str(), nullptr);
  }
  return stop;
}

// Token text for a message, cut short so a runaway token keeps the line readable.
std::string shown(const char* begin, const char* end) {
  constexpr std::size_t limit = 40;
  std::size_t length = static_cast<std::size_t>(end - begin);
  if (length <= limit) return "'" + std::string(begin, length) + "'";
  return "'" + std::string(begin, limit) + "...'";
}

// The parser of one run of whole lines: the whole text in a serial read, one
// chunk of it in a parallel read, or the lines of a stream as they arrive
// (parse may be called again with the lines that follow). Failures are kept
// as a text and a line number counted from the parser's first line, so that a
// chunk's error can be placed in the file once the lines before it are known.
class svmlight_parser {
 public:
  svmlight_parser(double bias, bool keep_comments) : bias_(bias), keep_comments_(keep_comments) {}
  ~svmlight_parser() {
    std::free(labels_);
    std::free(entries_);
  }
  svmlight_parser(const svmlight_parser&) = delete;
  svmlight_parser& operator=(const svmlight_parser&) = delete;

  // Parses every line of [text, text + size); the last one may lack its line
  // end only when nothing follows it. False on the first malformed line.
  bool parse(const char* text, std::size_t size);
  // The storage block reserved up front, a first guess of one entry per 8
  // bytes of text ("12:0.5 " is 7); it grows if the text is denser.
  void reserve_for(std::size_t size) { reserve_block(entries_, entry_capacity_, size / 8 + 64); }

  long long lines() const { return line_number_; }
  std::size_t count() const { return row_starts_.size(); }
  int max_index() const { return max_index_; }
  const std::string& failure() const { return failure_; }
  std::vector<std::string>& comments() { return comments_; }

  // Trims the storage and gives up labels and entries (the caller frees
  // them); rows are made from row_starts() into the entries.
  void release_storage(int** labels, feature_entry** entries);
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
  bool parse_feature(const char*& p, const char* end, int* previous_index);
  bool fail(const std::string& what);

  double bias_;
  bool keep_comments_;
  std::vector<std::string> comments_;
  long long line_number_ = 0;
  std::string failure_;
  const char* line_begin_ = nullptr;  // the line being parsed, up to its comment
  const char* line_text_end_ = nullptr;

  int* labels_ = nullptr;
  std::size_t label_capacity_ = 0;
  feature_entry* entries_ = nullptr;
  std::size_t entry_capacity_ = 0;
  std::size_t entries_used_ = 0;
  std::vector<std::size_t> row_starts_;  // offsets: the block moves while it grows
  int max_index_ = 0;
};

// A NUL byte is never text: every token holding one fails anyway, and naming
// it tells the user the file is binary. It is the one error a stream can see
// before the line ends (/dev/zero has no line end at all), so a line holding
// one is always reported this way, whatever else is wrong with it, and a
// stream and a mapped file of the same bytes fail alike.
bool svmlight_parser::fail(const std::string& what) {
  failure_ =
      holds_nul(line_begin_, line_text_end_) ? "NUL byte in the line: not a text file" : what;
  return false;
}

bool svmlight_parser::parse(const char* text, std::size_t size) {
  const char* p = text;
  const char* const end = text + size;
  while (p != end) {
    ++line_number_;
    const char* line_end = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* next = line_end == nullptr ? end : line_end + 1;
    if (line_end == nullptr) line_end = end;
    const char* comment = static_cast<const char*>(std::memchr(p, '#', line_end - p));
    const std::size_t count = row_starts_.size();
    line_begin_ = p;
    line_text_end_ = comment == nullptr ? line_end : comment;
    if (!parse_line(p, line_text_end_)) return false;
    if (keep_comments_ && row_starts_.size() > count) {
      const char* text = comment == nullptr ? line_end : skip_blanks(comment + 1, line_end);
      const char* text_end = line_end;
      while (text_end != text && is_blank(text_end[-1])) --text_end;
      comments_.emplace_back(text, text_end);
    }
    p = next;
  }
  return true;
}

bool svmlight_parser::parse_line(const char* p, const char* end) {
  p = skip_blanks(p, end);
  if (p == end) return true;  // blank or comment-only line
  const std::size_t count = row_starts_.size();
  if (count == static_cast<std::size_t>(INT_MAX)) return fail("more than 2147483647 samples");

  // "i:v" takes at least 3 bytes and a separator, after a label and a blank:
  // a line of n bytes holds at most (n + 1) / 4 features, plus the bias entry
  // and the terminator. Reserving that once keeps the feature loop free of checks.
  reserve_block(entries_, entry_capacity_,
                entries_used_ + static_cast<std::size_t>(end - p + 1) / 4 + 2);
  reserve_block(labels_, label_capacity_, count + 1);
  row_starts_.push_back(entries_used_);

  if (!parse_label(p, end)) return false;
  int previous_index = 0;
  for (p = skip_blanks(p, end); p != end; p = skip_blanks(p, end)) {
    if (!parse_feature(p, end, &previous_index)) return false;
  }
  if (previous_index > max_index_) max_index_ = previous_index;
  if (bias_ >= 0) {
    if (previous_index == INT_MAX) {
      return fail("index 2147483647 leaves no room for the bias feature");
    }
    // The index is set once the largest index of the whole file is known.
    entries_[entries_used_++] = feature_entry{0, bias_};
  }
  entries_[entries_used_++].index = -1;
  return true;
}

bool svmlight_parser::parse_label(const char*& p, const char* end) {
  int label = 0;
  const char* stop = parse_plain_int(p, end, &label);
  if (stop != nullptr && (stop == end || is_blank(*stop))) {
    labels_[row_starts_.size() - 1] = label;
    p = stop;
    return true;
  }
  // Not a plain int: "+1", "1.0", "2.5", "3e9", "x".
  const char* token_stop = token_end(p, end);
  double real = 0;
  const char* real_stop = parse_real(p, token_stop, &real);
  if (real_stop != token_stop || std::isnan(real)) {
    return fail("label " + shown(p, token_stop) + " is not a number");
  }
  if (!(real >= INT_MIN && real <= INT_MAX)) {
    return fail("label " + shown(p, token_stop) + " is outside the int range");
  }
  if (real != std::trunc(real)) {
    return fail("label " + shown(p, token_stop) + " is not a whole number");
  }
  labels_[row_starts_.size() - 1] = static_cast<int>(real);
  p = token_stop;
  return true;
}

bool svmlight_parser::parse_feature(const char*& p, const char* end, int* previous_index) {
  int index = 0;
  const char* colon = parse_plain_int(p, end, &index);
  if (colon == nullptr || colon == end || *colon != ':') {
    auto [number_stop, ec] = std::from_chars(p, end, index);
    const char* token_stop = token_end(p, end);
    const char* found = static_cast<const char*>(std::memchr(p, ':', token_stop - p));
    if (found == nullptr) return fail("missing ':' in " + shown(p, token_stop));
    if (found - p == 3 && std::memcmp(p, "qid", 3) == 0) {
      // A ranking file's query id: not a feature, but still text.
      if (holds_nul(p, token_stop)) return fail("");
      p = token_stop;
      return true;
    }
    if (ec == std::errc::result_out_of_range && number_stop == found) {
      return fail("index " + shown(p, found) + " is beyond the 32-bit range");
    }
    return fail("index " + shown(p, found) + " is not a whole number");
  }
  if (index < 1) return fail("index " + std::to_string(index) + " is below 1");
  if (index <= *previous_index) return fail("index " + std::to_string(index) + " not ascending");

  const char* value_start = colon + 1;
  double value = 0;
  const char* stop = parse_plain_decimal(value_start, end, &value);
  if (stop == nullptr) stop = parse_real(value_start, end, &value);
  if (stop == nullptr || (stop != end && !is_blank(*stop))) {
    return fail("value " + shown(value_start, token_end(value_start, end)) + " is not a number");
  }
  if (!std::isfinite(value)) {
    return fail("value " + shown(value_start, stop) + " is not finite");
  }
  entries_[entries_used_++] = feature_entry{index, value};
  *previous_index = index;
  p = stop;
  return true;
}

void svmlight_parser::release_storage(int** labels, feature_entry** entries) {
  // Trim the block to what was used; shrinking realloc does not fail in
  // practice, and when it does the larger block is still valid.
  if (entries_used_ > 0) {
    void* trimmed = std::realloc(entries_, entries_used_ * sizeof(feature_entry));
    if (trimmed != nullptr) entries_ = static_cast<feature_entry*>(trimmed);
  }
  if (labels_ == nullptr) labels_ = allocate_array<int>(0);
  *labels = labels_;
  *entries = entries_;
  labels_ = nullptr;
  entries_ = nullptr;
}

void clear(svmlight_data* data) {
  data->samples = sample_set{0, 0, nullptr, nullptr, -1};
  data->entries = nullptr;
  data->max_index = 0;
  data->more_entries.clear();
}

std::string located(const char* name, long long line, const std::string& what) {
  return std::string(name) + ":" + std::to_string(line) + ": " + what;
}

// Joins the parsers of consecutive runs of lines, all parsed without failure,
// into one result: labels and row pointers in file order, the bias entries
// given the index after the largest of the whole file. The entries stay in
// each parser's own block, so nothing of the data is copied.
void hand_over(std::vector<std::unique_ptr<svmlight_parser>>& parts, double bias,
               svmlight_data* data, std::vector<std::string>* comments) {
  std::size_t count = 0;
  int max_index = 0;
  for (const auto& part : parts) {
    count += part->count();
    if (part->max_index() > max_index) max_index = part->max_index();
  }
  feature_entry** rows = allocate_array<feature_entry*>(count);
  int* labels = nullptr;
  std::vector<feature_entry*> blocks(parts.size(), nullptr);
  try {
    if (parts.size() > 1) labels = allocate_array<int>(count);
    std::size_t first = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      svmlight_parser& part = *parts[k];
      const std::size_t part_count = part.count();
      const std::vector<std::size_t>& starts = part.row_starts();
      const std::size_t used = part.entries_used();
      int* part_labels = nullptr;
      part.release_storage(&part_labels, &blocks[k]);
      if (labels == nullptr) {
        labels = part_labels;  // one part: its array is the result's
      } else {
        if (part_count > 0) std::memcpy(labels + first, part_labels, part_count * sizeof(int));
        std::free(part_labels);
      }
      feature_entry* entries = blocks[k];
      for (std::size_t i = 0; i < part_count; ++i) rows[first + i] = entries + starts[i];
      if (bias >= 0) {
        // The bias entry sits just before each row's terminator, that is two
        // entries before the next row's start.
        for (std::size_t i = 0; i < part_count; ++i) {
          std::size_t next = i + 1 < part_count ? starts[i + 1] : used;
          entries[next - 2].index = max_index + 1;
        }
      }
      if (comments != nullptr) {
        for (std::string& text : part.comments()) comments->push_back(std::move(text));
      }
      first += part_count;
    }
  } catch (...) {
    std::free(rows);
    std::free(labels);
    for (feature_entry* block : blocks) std::free(block);
    throw;
  }
  data->samples.count = static_cast<int>(count);
  data->samples.feature_count = bias >= 0 ? max_index + 1 : max_index;
  data->samples.labels = labels;
  data->samples.rows = rows;
  data->samples.bias = bias;
  data->entries = blocks[0];
  data->more_entries.assign(blocks.begin() + 1, blocks.end());
  data->max_index = max_index;
}

// A parallel read splits the text into about this many chunks per thread, so
// that a thread that finishes early takes another, and makes no chunk smaller
// than the minimum: below it the threads cost more than they save.
constexpr int chunks_per_thread = 4;
constexpr std::size_t minimum_chunk = std::size_t{1} << 20;

// Starts of the chunks: near size * k / chunk_count, moved forward to the
// start of a line, so every chunk holds whole lines. A chunk may be empty.
std::vector<std::size_t> chunk_starts(const char* text, std::size_t size, int chunk_count) {
  std::vector<std::size_t> starts(chunk_count + 1, size);
  starts[0] = 0;
  for (int k = 1; k < chunk_count; ++k) {
    std::size_t at = static_cast<std::size_t>(static_cast<double>(size) * k / chunk_count);
    if (at < starts[k - 1]) at = starts[k - 1];
    if (at == 0) {
      starts[k] = 0;
      continue;
    }
    // The line that holds byte at - 1 ends the previous chunk.
    const void* line_end = std::memchr(text + at - 1, '\n', size - at + 1);
    starts[k] = line_end == nullptr ? size : static_cast<const char*>(line_end) - text + 1;
  }
  return starts;
}

// The chunks on nr_thread threads (the caller's among them). A chunk after
// the first failed one is not started, since its result is never used; every
// chunk before it is parsed to its end, as their line counts place the error.
// The first exception (out of memory) is rethrown after all threads ended.
bool parse_chunks(const char* text, std::size_t size, const char* name, double bias,
                  svmlight_data* data, std::string* error, std::vector<std::string>* comments,
                  int nr_thread, int chunk_count) {
  const std::vector<std::size_t> starts = chunk_starts(text, size, chunk_count);
  std::vector<std::unique_ptr<svmlight_parser>> parts(chunk_count);
  for (auto& part : parts) part.reset(new svmlight_parser(bias, comments != nullptr));
  std::vector<char> failed(chunk_count, 0);
  std::atomic<int> next_chunk{0};
  std::atomic<int> first_failed{chunk_count};
  std::mutex exception_lock;
  std::exception_ptr exception;
  auto work = [&] {
    for (;;) {
      const int k = next_chunk.fetch_add(1);
      if (k >= chunk_count || k > first_failed.load()) return;
      try {
        svmlight_parser& part = *parts[k];
        part.reserve_for(starts[k + 1] - starts[k]);
        if (part.parse(text + starts[k], starts[k + 1] - starts[k])) continue;
        failed[k] = 1;
      } catch (...) {
        std::lock_guard<std::mutex> hold(exception_lock);
        if (!exception) exception = std::current_exception();
      }
      int seen = first_failed.load();
      while (k < seen && !first_failed.compare_exchange_weak(seen, k)) {
      }
    }
  };
  // Reserved up front, so that a failure to start a thread (std::system_error,
  // or std::bad_alloc for its state) never leaves a started one in a vector
  // that is being moved; the threads started and this one then do the work.
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(nr_thread < chunk_count ? nr_thread : chunk_count));
  try {
    for (int t = 1; t < nr_thread && t < chunk_count; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (exception) std::rethrow_exception(exception);

  long long line_offset = 0;
  std::size_t count = 0;
  for (int k = 0; k < chunk_count; ++k) {
    if (failed[k]) {
      *error = located(name, line_offset + parts[k]->lines(), parts[k]->failure());
      return false;
    }
    line_offset += parts[k]->lines();
    count += parts[k]->count();
  }
  // Too many samples for an int: the serial parse finds the line it happens on.
  if (count > static_cast<std::size_t>(INT_MAX)) return false;
  hand_over(parts, bias, data, comments);
  return true;
}

bool parse_serial(const char* text, std::size_t size, const char* name, double bias,
                  svmlight_data* data, std::string* error, std::vector<std::string>* comments) {
  std::vector<std::unique_ptr<svmlight_parser>> parts;
  parts.emplace_back(new svmlight_parser(bias, comments != nullptr));
  svmlight_parser& parser = *parts[0];
  parser.reserve_for(size);
  if (!parser.parse(text, size)) {
    *error = located(name, parser.lines(), parser.failure());
    return false;
  }
  hand_over(parts, bias, data, comments);
  return true;
}

// A pipe, a device or a terminal: read as it comes and parsed line by line,
// so the first malformed line ends the read at once, however much (or
// endlessly) more would follow. read(2) returns what has arrived instead of
// waiting for a full buffer, which a FIFO kept open by its writer never fills.
// The buffer holds the line still arriving: it grows only for a long line.
bool parse_stream(int descriptor, const char* name, double bias, svmlight_data* data,
                  std::string* error, std::vector<std::string>* comments) {
  std::vector<std::unique_ptr<svmlight_parser>> parts;
  parts.emplace_back(new svmlight_parser(bias, comments != nullptr));
  svmlight_parser& parser = *parts[0];
  constexpr std::size_t block = std::size_t{1} << 16;
  std::vector<char> buffer(2 * block);
  std::size_t pending = 0;  // bytes of the line not yet ended
  std::size_t checked = 0;  // of these, the ones already looked at for a '#' or a NUL
  bool in_comment = false;
  bool failed = false;
  for (;;) {
    if (buffer.size() - pending < block) {
      // A line that never ends (a device of endless text without NUL) would
      // grow the buffer until the kernel's out-of-memory killer ends the
      // process: refused once it could not be held.
      const std::string refusal =
          memory_refusal(2.0 * buffer.size(), "the bytes of a line that has not ended");
      if (!refusal.empty()) {
        *error = located(name, parser.lines() + 1, refusal);
        return false;
      }
      buffer.resize(2 * buffer.size());
    }
    const ssize_t got = read(descriptor, buffer.data() + pending, buffer.size() - pending);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::string(name) + ": cannot read: " + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    const char* begin = buffer.data();
    const char* end = begin + pending + got;
    const char* last = static_cast<const char*>(memrchr(begin + pending, '\n', got));
    pending += static_cast<std::size_t>(got);
    if (last != nullptr) {
      const std::size_t whole = static_cast<std::size_t>(last + 1 - begin);
      if (!parser.parse(begin, whole)) {
        failed = true;
        break;
      }
      pending = static_cast<std::size_t>(end - (last + 1));
      std::memmove(buffer.data(), last + 1, pending);
      checked = 0;
      in_comment = false;
    }
    // The line still arriving is malformed already if it holds a NUL before
    // any '#': parsing what there is of it reports it.
    const char* from = buffer.data() + checked;
    const char* to = buffer.data() + pending;
    checked = pending;
    if (in_comment) continue;
    const char* comment = static_cast<const char*>(std::memchr(from, '#', to - from));
    if (svmlight_parser::holds_nul(from, comment == nullptr ? to : comment)) break;
    in_comment = comment != nullptr;
  }
  if (failed || !parser.parse(buffer.data(), pending)) {
    *error = located(name, parser.lines(), parser.failure());
    return false;
  }
  hand_over(parts, bias, data, comments);
  return true;
}

}  // namespace

bool parse_svmlight(const char* text, std::size_t size, const char* name, double bias,
                    svmlight_data* data, std::string* error, std::vector<std::string>* comments,
                    int nr_thread) {
  int chunk_count = 1;
  if (nr_thread > 1) {
    const std::size_t by_size = size / minimum_chunk;
    const std::size_t wanted = static_cast<std::size_t>(nr_thread) * chunks_per_thread;
    chunk_count = static_cast<int>(by_size < wanted ? by_size : wanted);
  }
  return parse_svmlight_chunks(text, size, name, bias, data, error, comments, nr_thread,
                               chunk_count);
}

bool parse_svmlight_chunks(const char* text, std::size_t size, const char* name, double bias,
                           svmlight_data* data, std::string* error,
                           std::vector<std::string>* comments, int nr_thread, int chunk_count) {
  clear(data);
  if (comments != nullptr) comments->clear();
  error->clear();
  bool parsed;
  if (chunk_count <= 1 || nr_thread <= 1) {
    parsed = parse_serial(text, size, name, bias, data, error, comments);
  } else {
    parsed = parse_chunks(text, size, name, bias, data, error, comments, nr_thread, chunk_count);
    if (!parsed && error->empty()) {
      // More than INT_MAX samples: the serial parse names the line.
      parsed = parse_serial(text, size, name, bias, data, error, comments);
    }
  }
  if (!parsed && comments != nullptr) comments->clear();
  return parsed;
}

bool read_svmlight_file(const char* path, double bias, svmlight_data* data, std::string* error,
                        std::vector<std::string>* comments, int nr_thread) {
  clear(data);
  if (comments != nullptr) comments->clear();
  auto fail = [&](const char* what) {
    *error = std::string(path) + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return fail("cannot open");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);

  // A regular file is mapped: no copy and no fresh buffer to fault in, which
  // is a third of the time of a whole read. (Like any mapping, it assumes that
  // nobody truncates the file while it is parsed.) A serial read has the
  // pages populated up front; a parallel one lets each thread fault in its
  // own chunks, which spreads that work too.
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // Size 0 is left to the stream: files under /proc report it and still
    // have content.
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    const int populate = nr_thread > 1 ? 0 : MAP_POPULATE;
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | populate, fileno(file), 0);
    if (mapped != MAP_FAILED) {
      madvise(mapped, size, nr_thread > 1 ? MADV_WILLNEED : MADV_SEQUENTIAL);
      struct unmapper {
        void* block;
        std::size_t size;
        ~unmapper() { munmap(block, size); }
      } unmap{mapped, size};
      return parse_svmlight(static_cast<const char*>(mapped), size, path, bias, data, error,
                            comments, nr_thread);
    }
  }
  // Otherwise (a pipe, a device, a file that cannot be mapped, or a directory,
  // which fails at the first read with EISDIR) a stream.
  const bool parsed = parse_stream(fileno(file), path, bias, data, error, comments);
  if (!parsed && comments != nullptr) comments->clear();
  return parsed;
}

void release_svmlight_data(svmlight_data* data) {
  std::free(data->samples.labels);
  std::free(data->samples.rows);
  std::free(data->entries);
  for (feature_entry* block : data->more_entries) std::free(block);
  clear(data);
}

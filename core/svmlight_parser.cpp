#include "core/svmlight_parser.h"

#include <sys/mman.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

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

}  // namespace

void svmlight_parser::reserve_for(std::size_t size) {
  reserve_block(entries_, entry_capacity_, size / 8 + 64);
}

// A NUL byte is never text: every token holding one fails anyway, and naming
// it tells the user the file is binary. It is the one error a stream can see
// before the line ends (/dev/zero has no line end at all), so a line holding
// one is always reported this way, whatever else is wrong with it, and a
// stream and a whole file of the same bytes fail alike.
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
  if (targets_wanted_)
    reserve_block(targets_, target_capacity_, count + 1);
  else
    reserve_block(labels_, label_capacity_, count + 1);
  row_starts_.push_back(entries_used_);

  if (!(targets_wanted_ ? parse_target(p, end) : parse_label(p, end))) return false;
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
  if (keep_names_) {
    const char* token_stop = token_end(p, end);
    // Any token is a name, but a NUL byte is no text (fail says so).
    if (holds_nul(p, token_stop)) return fail("");
    names_.emplace_back(p, token_stop);
    labels_[row_starts_.size() - 1] = 0;
    p = token_stop;
    return true;
  }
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

// A target is any finite real, read to the last bit as the values are (the
// plain decimal's exact fast path, else from_chars): "%.17g" text comes back
// as the double it was written from.
bool svmlight_parser::parse_target(const char*& p, const char* end) {
  const char* token_stop = token_end(p, end);
  double target = 0;
  const char* stop = parse_plain_decimal(p, token_stop, &target);
  if (stop == nullptr) stop = parse_real(p, token_stop, &target);
  if (stop != token_stop) return fail("target " + shown(p, token_stop) + " is not a number");
  if (!std::isfinite(target)) return fail("target " + shown(p, token_stop) + " is not finite");
  targets_[row_starts_.size() - 1] = target;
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

void svmlight_parser::release_storage(int** labels, double** targets, feature_entry** entries) {
  // Trim the block to what was used; shrinking realloc does not fail in
  // practice, and when it does the larger block is still valid.
  if (entries_used_ > 0) {
    void* trimmed = std::realloc(entries_, entries_used_ * sizeof(feature_entry));
    if (trimmed != nullptr) entries_ = static_cast<feature_entry*>(trimmed);
  }
  if (targets_wanted_ && targets_ == nullptr) targets_ = allocate_array<double>(0);
  if (!targets_wanted_ && labels_ == nullptr) labels_ = allocate_array<int>(0);
  *labels = labels_;
  *targets = targets_;
  *entries = entries_;
  labels_ = nullptr;
  targets_ = nullptr;
  entries_ = nullptr;
}

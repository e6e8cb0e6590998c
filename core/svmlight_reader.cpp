#include "core/svmlight_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_check.h"
#include "core/svmlight_parser.h"
#include "solvers/interrupt.h"
#include "solvers/task_pool.h"

namespace {

void clear(svmlight_data* data) {
  data->samples = sample_set{0, 0, nullptr, nullptr, -1};
  data->entries = nullptr;
  data->max_index = 0;
  data->more_entries.clear();
}

const char changed_while_read[] = "file changed while being read";

// What a read gathers besides the rows: the per-sample texts, each when asked
// for (the comments, and in the names mode the label tokens), and whether the
// first tokens are labels or a regression set's targets.
struct sample_texts {
  std::vector<std::string>* comments;
  std::vector<std::string>* names;
  task_kind task;

  svmlight_parser* new_parser(double bias) const {
    return new svmlight_parser(bias, comments != nullptr, names != nullptr, task);
  }
  void clear() const {
    if (comments != nullptr) comments->clear();
    if (names != nullptr) names->clear();
  }
};

std::string located(const char* name, long long line, const std::string& what) {
  return std::string(name) + ":" + std::to_string(line) + ": " + what;
}

// Joins the parsers of consecutive runs of lines, all parsed without failure,
// into one result: labels and row pointers in file order, the bias entries
// given the index after the largest of the whole file. The entries stay in
// each parser's own block, so nothing of the data is copied.
void hand_over(std::vector<std::unique_ptr<svmlight_parser>>& parts, double bias,
               svmlight_data* data, const sample_texts& texts) {
  std::size_t count = 0;
  int max_index = 0;
  for (const auto& part : parts) {
    count += part->count();
    if (part->max_index() > max_index) max_index = part->max_index();
  }
  const bool regression = texts.task == task_kind::regression;
  feature_entry** rows = allocate_array<feature_entry*>(count);
  int* labels = nullptr;
  double* targets = nullptr;
  std::vector<feature_entry*> blocks(parts.size(), nullptr);
  try {
    if (parts.size() > 1 && regression) targets = allocate_array<double>(count);
    if (parts.size() > 1 && !regression) labels = allocate_array<int>(count);
    std::size_t first = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      svmlight_parser& part = *parts[k];
      const std::size_t part_count = part.count();
      const std::vector<std::size_t>& starts = part.row_starts();
      const std::size_t used = part.entries_used();
      int* part_labels = nullptr;
      double* part_targets = nullptr;
      part.release_storage(&part_labels, &part_targets, &blocks[k]);
      // One part: its array is the result's; more are copied in file order.
      if (parts.size() == 1) {
        labels = part_labels;
        targets = part_targets;
      } else {
        if (part_count > 0 && regression)
          std::memcpy(targets + first, part_targets, part_count * sizeof(double));
        if (part_count > 0 && !regression)
          std::memcpy(labels + first, part_labels, part_count * sizeof(int));
        std::free(part_labels);
        std::free(part_targets);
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
      if (texts.comments != nullptr) {
        for (std::string& text : part.comments()) texts.comments->push_back(std::move(text));
      }
      if (texts.names != nullptr) {
        for (std::string& name : part.names()) texts.names->push_back(std::move(name));
      }
      first += part_count;
    }
  } catch (...) {
    std::free(rows);
    std::free(labels);
    std::free(targets);
    for (feature_entry* block : blocks) std::free(block);
    throw;
  }
  data->samples.count = static_cast<int>(count);
  data->samples.feature_count = bias >= 0 ? max_index + 1 : max_index;
  data->samples.labels = labels;
  data->samples.rows = rows;
  data->samples.bias = bias;
  data->samples.targets = targets;
  data->samples.task = texts.task;
  data->entries = blocks[0];
  data->more_entries.assign(blocks.begin() + 1, blocks.end());
  data->max_index = max_index;
}

// A parallel read splits the text into about this many chunks per thread, so
// that a thread that finishes early takes another, and makes no chunk smaller
// than the minimum: below it the threads cost more than they save.
constexpr int chunks_per_thread = 4;
constexpr std::size_t minimum_chunk = std::size_t{1} << 20;

int chunk_count_for(std::size_t size, int nr_thread) {
  if (nr_thread <= 1) return 1;
  const std::size_t by_size = size / minimum_chunk;
  const std::size_t wanted = static_cast<std::size_t>(nr_thread) * chunks_per_thread;
  return static_cast<int>(by_size < wanted ? by_size : wanted);
}

// Where feed_lines takes its bytes: a stream, read to its end with read(2),
// or the range [begin, end) of a regular file of size file_size, read with
// pread(2), which leaves the descriptor's offset alone and runs in every
// thread at once.
struct byte_range {
  bool in_file;
  std::size_t begin, end, file_size;
};

enum class fed { all, malformed, changed, failed };  // failed: *error says why

// Whether the file holds a byte at offset size, or cannot tell.
bool goes_on_past(int descriptor, std::size_t size) {
  char beyond;
  return pread(descriptor, &beyond, 1, static_cast<off_t>(size)) != 0;
}

// Reads the source in blocks and parses its lines as they arrive, so the
// first malformed line ends the read at once, however much (or endlessly)
// more would follow. read(2) returns what has arrived instead of waiting for
// a full buffer, which a FIFO kept open by its writer never fills. The buffer
// holds the line still arriving: it grows only for a long line. Blocks of
// 64 to 128 KiB stay in the cache between the copy and the parse, so a file
// read this way is as fast as its mapping parsed in place, and faster with
// threads (each one copies and parses its own chunks). A range of a file that ends
// early, or a file that goes on past file_size, changed under the read.
fed feed_lines(int descriptor, const byte_range& range, svmlight_parser& parser, const char* name,
               std::string* error) {
  constexpr std::size_t block = std::size_t{1} << 16;
  std::vector<char> buffer(2 * block);
  std::size_t pending = 0;  // bytes of the line not yet ended
  std::size_t checked = 0;  // of these, the ones already looked at for a '#' or a NUL
  std::size_t at = range.begin;
  bool in_comment = false;
  for (;;) {
    if (buffer.size() - pending < block) {
      // A line that never ends (a device of endless text without NUL) would
      // grow the buffer until the kernel's out-of-memory killer ends the
      // process: refused once it could not be held. A file's lines end with it.
      const std::string refusal =
          range.in_file
              ? std::string()
              : memory_refusal(2.0 * buffer.size(), "the bytes of a line that has not ended");
      if (!refusal.empty()) {
        *error = located(name, parser.lines() + 1, refusal);
        return fed::failed;
      }
      buffer.resize(2 * buffer.size());
    }
    char* to = buffer.data() + pending;
    ssize_t got;
    if (!range.in_file) {
      got = read(descriptor, to, buffer.size() - pending);
    } else {
      const std::size_t room = std::min(buffer.size() - pending, range.end - at);
      got = room == 0 ? 0 : pread(descriptor, to, room, static_cast<off_t>(at));
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::string(name) + ": cannot read: " + std::strerror(errno);
      return fed::failed;
    }
    if (got == 0) {
      if (range.in_file && (at != range.end || (range.end == range.file_size &&
                                                goes_on_past(descriptor, range.file_size)))) {
        return fed::changed;
      }
      break;
    }
    at += static_cast<std::size_t>(got);
    const char* begin = buffer.data();
    const char* end = begin + pending + got;
    const char* last = static_cast<const char*>(memrchr(begin + pending, '\n', got));
    pending += static_cast<std::size_t>(got);
    if (last != nullptr) {
      const std::size_t whole = static_cast<std::size_t>(last + 1 - begin);
      if (!parser.parse(begin, whole)) return fed::malformed;
      pending = static_cast<std::size_t>(end - (last + 1));
      std::memmove(buffer.data(), last + 1, pending);
      checked = 0;
      in_comment = false;
    }
    // The line still arriving is malformed already if it holds a NUL before
    // any '#': parsing what there is of it reports it.
    const char* from = buffer.data() + checked;
    const char* upto = buffer.data() + pending;
    checked = pending;
    if (in_comment) continue;
    const char* comment = static_cast<const char*>(std::memchr(from, '#', upto - from));
    if (svmlight_parser::holds_nul(from, comment == nullptr ? upto : comment)) break;
    in_comment = comment != nullptr;
  }
  return parser.parse(buffer.data(), pending) ? fed::all : fed::malformed;
}

// Whether the file's size or modification time differ from before, as they
// do when it was written while being read.
bool changed_since(int descriptor, const struct stat& before) {
  struct stat after;
  return fstat(descriptor, &after) != 0 || after.st_size != before.st_size ||
         after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
         after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

// Where the chunks of a parallel read take their bytes from: text in memory
// (text set), or a regular file of that size read by each thread in blocks
// of its own (descriptor set).
struct chunk_source {
  const char* text;
  int descriptor;
  std::size_t size;
  std::atomic<bool> changed{false};  // a file found shorter or longer than size
};

// The offset after the first line end at or after from; the size when none.
std::size_t line_start_after(chunk_source& source, std::size_t from) {
  if (source.text != nullptr) {
    const void* line_end = std::memchr(source.text + from, '\n', source.size - from);
    return line_end == nullptr ? source.size : static_cast<const char*>(line_end) - source.text + 1;
  }
  char window[1 << 12];
  while (from < source.size) {
    const std::size_t want = std::min(sizeof window, source.size - from);
    const ssize_t got = pread(source.descriptor, window, want, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Read errors included: the chunk reads that follow report them.
      if (got == 0) source.changed = true;
      return source.size;
    }
    const void* line_end = std::memchr(window, '\n', static_cast<std::size_t>(got));
    if (line_end != nullptr) return from + (static_cast<const char*>(line_end) - window) + 1;
    from += static_cast<std::size_t>(got);
  }
  return source.size;
}

// Parses the chunk [begin, end) into part. False for a malformed line (in
// part), a changed file (source.changed) or a read error (*error).
bool parse_chunk(chunk_source& source, std::size_t begin, std::size_t end, svmlight_parser& part,
                 const char* name, std::string* error) {
  part.reserve_for(end - begin);
  if (source.text != nullptr) return part.parse(source.text + begin, end - begin);
  const fed result =
      feed_lines(source.descriptor, byte_range{true, begin, end, source.size}, part, name, error);
  if (result == fed::changed) source.changed = true;
  return result == fed::all;
}

// Where a cut near byte at falls: the start of the first line that starts at
// or after it.
std::size_t cut_at(chunk_source& source, std::size_t at) {
  // The line that holds byte at - 1 ends the previous chunk.
  return at == 0 ? 0 : line_start_after(source, at - 1);
}

// Starts of the chunks of [begin, end) (whole lines): near begin + (end -
// begin) * k / chunk_count, moved forward to the start of a line, so every
// chunk holds whole lines. A chunk may be empty.
std::vector<std::size_t> chunk_starts(chunk_source& source, std::size_t begin, std::size_t end,
                                      int chunk_count) {
  std::vector<std::size_t> starts(chunk_count + 1, end);
  starts[0] = begin;
  for (int k = 1; k < chunk_count; ++k) {
    std::size_t at =
        begin + static_cast<std::size_t>(static_cast<double>(end - begin) * k / chunk_count);
    if (at < starts[k - 1]) at = starts[k - 1];
    starts[k] = at == begin ? begin : std::min(end, cut_at(source, at));
  }
  return starts;
}

// What parse_chunks tells a share's reader besides the located error.
struct chunks_outcome {
  long long lines = 0;     // the lines parsed (to the malformed one)
  bool malformed = false;  // a line failed: what follows, unlocated
  std::string reason;
};

// The chunks on a pool of nr_thread threads. A chunk after the first failed
// one is not parsed, since its result is never used; every chunk before it is
// parsed to its end, as their line counts place the error. The first
// exception (out of memory) is rethrown after all threads ended.
bool parse_chunks(chunk_source& source, const char* name, double bias, svmlight_data* data,
                  std::string* error, const sample_texts& texts, int nr_thread, int chunk_count,
                  std::size_t begin = 0, std::size_t end = std::size_t(-1),
                  chunks_outcome* outcome = nullptr) {
  if (end == std::size_t(-1)) end = source.size;
  const std::vector<std::size_t> starts = chunk_starts(source, begin, end, chunk_count);
  std::vector<std::unique_ptr<svmlight_parser>> parts(chunk_count);
  for (auto& part : parts) part.reset(texts.new_parser(bias));
  std::vector<char> failed(chunk_count, 0);
  std::vector<std::string> read_errors(chunk_count);
  std::atomic<int> first_failed{chunk_count};
  {
    // A read was never interrupted: a Ctrl-C or SIGINT meanwhile reaches the
    // training or prediction that follows, at its first poll, as before. A
    // root context has no poll, and the chunks print and draw nothing.
    const solve_context unpolled;
    task_pool pool(unpolled, nr_thread, chunk_count);
    pool.run(chunk_count, [&](int k, const solve_context&) {
      if (k > first_failed.load()) return;
      if (parse_chunk(source, starts[k], starts[k + 1], *parts[k], name, &read_errors[k])) return;
      failed[k] = 1;
      int seen = first_failed.load();
      while (k < seen && !first_failed.compare_exchange_weak(seen, k)) {
      }
    });
  }
  if (source.changed) {
    *error = std::string(name) + ": " + changed_while_read;
    return false;
  }

  long long line_offset = 0;
  std::size_t count = 0;
  for (int k = 0; k < chunk_count; ++k) {
    if (failed[k]) {
      *error = !read_errors[k].empty()
                   ? read_errors[k]
                   : located(name, line_offset + parts[k]->lines(), parts[k]->failure());
      if (outcome != nullptr && read_errors[k].empty())
        *outcome = chunks_outcome{line_offset + parts[k]->lines(), true, parts[k]->failure()};
      return false;
    }
    line_offset += parts[k]->lines();
    count += parts[k]->count();
  }
  if (outcome != nullptr) outcome->lines = line_offset;
  // Too many samples for an int: the serial parse finds the line it happens on.
  if (count > static_cast<std::size_t>(INT_MAX)) return false;
  hand_over(parts, bias, data, texts);
  return true;
}

bool parse_serial(const char* text, std::size_t size, const char* name, double bias,
                  svmlight_data* data, std::string* error, const sample_texts& texts) {
  std::vector<std::unique_ptr<svmlight_parser>> parts;
  parts.emplace_back(texts.new_parser(bias));
  svmlight_parser& parser = *parts[0];
  parser.reserve_for(size);
  if (!parser.parse(text, size)) {
    *error = located(name, parser.lines(), parser.failure());
    return false;
  }
  hand_over(parts, bias, data, texts);
  return true;
}

// A stream, or a whole regular file (range in_file, from 0 to its size).
bool parse_stream(int descriptor, const byte_range& range, const char* name, double bias,
                  svmlight_data* data, std::string* error, const sample_texts& texts) {
  std::vector<std::unique_ptr<svmlight_parser>> parts;
  parts.emplace_back(texts.new_parser(bias));
  svmlight_parser& parser = *parts[0];
  if (range.in_file) parser.reserve_for(range.end);
  switch (feed_lines(descriptor, range, parser, name, error)) {
    case fed::all:
      hand_over(parts, bias, data, texts);
      return true;
    case fed::malformed:
      *error = located(name, parser.lines(), parser.failure());
      return false;
    case fed::changed:
      *error = std::string(name) + ": " + changed_while_read;
      return false;
    case fed::failed:
    default:
      return false;
  }
}

}  // namespace

bool parse_svmlight(const char* text, std::size_t size, const char* name, double bias,
                    svmlight_data* data, std::string* error, std::vector<std::string>* comments,
                    int nr_thread, std::vector<std::string>* label_names, task_kind task) {
  return parse_svmlight_chunks(text, size, name, bias, data, error, comments, nr_thread,
                               chunk_count_for(size, nr_thread), label_names, task);
}

bool parse_svmlight_chunks(const char* text, std::size_t size, const char* name, double bias,
                           svmlight_data* data, std::string* error,
                           std::vector<std::string>* comments, int nr_thread, int chunk_count,
                           std::vector<std::string>* label_names, task_kind task) {
  clear(data);
  const sample_texts texts{comments, label_names, task};
  texts.clear();
  error->clear();
  bool parsed;
  if (chunk_count <= 1 || nr_thread <= 1) {
    parsed = parse_serial(text, size, name, bias, data, error, texts);
  } else {
    chunk_source source{text, -1, size};
    parsed = parse_chunks(source, name, bias, data, error, texts, nr_thread, chunk_count);
    if (!parsed && error->empty()) {
      // More than INT_MAX samples: the serial parse names the line.
      parsed = parse_serial(text, size, name, bias, data, error, texts);
    }
  }
  if (!parsed) texts.clear();
  return parsed;
}

bool read_svmlight_file(const char* path, double bias, svmlight_data* data, std::string* error,
                        std::vector<std::string>* comments, int nr_thread,
                        std::vector<std::string>* label_names, task_kind task) {
  clear(data);
  const sample_texts texts{comments, label_names, task};
  texts.clear();
  auto fail = [&](const char* what) {
    *error = std::string(path) + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return fail("cannot open");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);

  // A regular file is read with read(2) or pread(2), not mapped: truncating a
  // file under a mapping (a writer rewriting it in place) kills the process
  // with SIGBUS at the next page touched, while a read just comes back short.
  // The size and modification time before and after the read tell a file that
  // changed meanwhile: its bytes may mix two versions, so nothing is kept. (A
  // rewrite of the same size within the file system's timestamp tick goes
  // unseen; a truncation never does.)
  const int descriptor = fileno(file);
  struct stat before;
  if (fstat(descriptor, &before) == 0 && S_ISREG(before.st_mode) && before.st_size > 0) {
    // Size 0 is left to the stream: files under /proc report it and still
    // have content.
    const std::size_t size = static_cast<std::size_t>(before.st_size);
    const int chunk_count = chunk_count_for(size, nr_thread);
    const byte_range whole{true, 0, size, size};
    error->clear();
    bool parsed;
    if (chunk_count > 1) {
      chunk_source source{nullptr, descriptor, size};
      parsed = parse_chunks(source, path, bias, data, error, texts, nr_thread, chunk_count);
      if (!parsed && error->empty()) {
        // More than INT_MAX samples: the serial read names the line.
        parsed = parse_stream(descriptor, whole, path, bias, data, error, texts);
      }
    } else {
      posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
      parsed = parse_stream(descriptor, whole, path, bias, data, error, texts);
    }
    if (changed_since(descriptor, before)) {
      release_svmlight_data(data);
      *error = std::string(path) + ": " + changed_while_read;
      parsed = false;
    }
    if (!parsed) texts.clear();
    return parsed;
  }
  // Otherwise (a pipe, a device, or a directory, which fails at the first
  // read with EISDIR) a stream.
  const bool parsed =
      parse_stream(descriptor, byte_range{false, 0, 0, 0}, path, bias, data, error, texts);
  if (!parsed) texts.clear();
  return parsed;
}

std::string svmlight_line_error(const char* name, long long line, const std::string& reason) {
  return located(name, line, reason);
}

bool read_svmlight_share(const char* path, int share, int shares, double bias, svmlight_data* data,
                         std::string* error, svmlight_share* result, int nr_thread, task_kind task,
                         std::vector<std::string>* label_names) {
  clear(data);
  *result = svmlight_share{};
  error->clear();
  const sample_texts texts{nullptr, label_names, task};
  texts.clear();
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    *error = std::string(path) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  const int descriptor = fileno(file);
  struct stat before;
  if (fstat(descriptor, &before) != 0 || !S_ISREG(before.st_mode)) {
    // A stream cannot be cut at byte offsets: no process could skip to its share.
    *error = std::string(path) + ": not a regular file, which a distributed read needs";
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(before.st_size);
  chunk_source source{nullptr, descriptor, size};
  const auto nominal = [&](int k) {
    return static_cast<std::size_t>(static_cast<double>(size) * k / shares);
  };
  const std::size_t begin = cut_at(source, nominal(share));
  const std::size_t end = share + 1 == shares ? size : cut_at(source, nominal(share + 1));
  chunks_outcome outcome;
  bool parsed = parse_chunks(source, path, bias, data, error, texts, nr_thread,
                             std::max(1, chunk_count_for(end - begin, nr_thread)), begin,
                             std::max(begin, end), &outcome);
  if (!parsed && error->empty()) *error = std::string(path) + ": more than 2147483647 lines";
  if (changed_since(descriptor, before) || source.changed) {
    release_svmlight_data(data);
    texts.clear();
    *error = std::string(path) + ": " + changed_while_read;
    return false;
  }
  if (!parsed) texts.clear();
  result->lines = outcome.lines;
  result->malformed = !parsed && outcome.malformed;
  if (result->malformed) *error = outcome.reason;
  return parsed;
}

void release_svmlight_data(svmlight_data* data) {
  std::free(data->samples.labels);
  std::free(data->samples.targets);
  std::free(data->samples.rows);
  std::free(data->entries);
  for (feature_entry* block : data->more_entries) std::free(block);
  clear(data);
}

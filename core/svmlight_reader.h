// Reading SVMlight text files into a sample_set.
//
// FORMAT. One sample per line:
//
//   label index:value index:value ...   # comment
//
// separated by spaces or tabs. '#' starts a comment that runs to the end of
// the line; lines that are empty once the comment is cut are skipped. A line
// ends with "\n" or "\r\n", and the last line needs no line end. Indices are
// whole numbers from 1 to 2147483647, strictly ascending within a line. Values
// are finite reals ("+" sign, exponents and underflow to zero accepted).
// Labels are ints: a label written as a real ("1.0", "+1", "1e1") is taken
// when it is a whole number in the int range, and rejected otherwise, so two
// classes never merge through a silent truncation. A "qid:n" token (the
// query id of ranking files) is skipped wherever it stands.
//
// TARGETS MODE. Asked for with task regression, a line's first token is a
// regression target: any finite real, taken as it is written (no rounding; a
// %.17g text reads back as the double it came from), refused when it is no
// number ("target 'x' is not a number") or not finite ("target 'inf' is not
// finite"). samples.targets holds them, samples.labels is nullptr and
// samples.task is regression. The rest of a line is read as in the numeric
// mode. The names mode is for classification alone: a caller asks for one
// of the two.
//
// NAMES MODE. Asked for with label_names, a line's first token is taken
// whole, as the name of its class (core/class_names.h): any text without
// white space, up to the first blank, '#' or line end ("setosa", "-1", "a:b",
// "é"). The names come one per sample, in file order, in *label_names, and
// samples.labels holds 0 for every sample (the caller gives the codes). The
// rest of a line is read as in the numeric mode, and so are the errors; a
// name is never refused, since every token is one.
//
// RESULT. samples.count lines, samples.labels (or targets), and samples.rows pointing into
// storage blocks (entries, and more_entries after a parallel read) where the
// rows lie back to back, each ended by index -1. max_index is the largest index seen (0 for a file
// without features). With bias >= 0 every row ends, before its terminator, with the entry
// (max_index + 1, bias) and feature_count is max_index + 1, as the MATLAB import builds it for a
// matrix of max_index columns; otherwise feature_count is max_index. A bias entry therefore needs
// max_index below 2147483647.
//
// ERRORS. On failure the result holds nothing (no release needed, though
// release_svmlight_data accepts it) and the message names the file and the
// line: "data.svm:17: index 3 not ascending". File-level failures name the
// file only: "data.svm: cannot open: No such file or directory".
//
// SOURCES. Every source is read with read(2) or pread(2), never mapped, so a
// file truncated while it is read cannot kill the process (SIGBUS). A
// regular file that changes while it is read (it ends before the size it had
// when opened or goes on past it, or its size or modification time differ
// afterwards) fails with "data.svm: file changed while being read" and
// nothing else: no rows, and no line error its mixed bytes may cause. Pipes,
// devices and files under /proc (size 0) are streams, whose size is unknown.
// Serially, a file and a stream alike are read in blocks and parsed line by
// line as they arrive, so the first malformed line ends the read at once
// however much would follow; a line holding a NUL byte before its comment is
// malformed ("NUL byte in the line: not a text file", for every source alike)
// and is reported as soon as the NUL arrives, so /dev/zero fails at once too.
// A line still arriving is held in a buffer that grows with it; a line that
// never ends is refused once that buffer would pass the physical memory
// (core/memory_check.h).
//
// THREADS. With nr_thread > 1, a regular file or text in memory is split at
// line starts into chunks of at least 1 MiB, up to 4 per thread, parsed at
// once on a task pool (solvers/task_pool.h) and joined in file order; each
// thread reads the chunk it parses into a buffer of its own, so a parallel
// read holds at most one chunk per thread of the text at a time. The result
// is the serial one exactly, whatever the thread count: the same labels (or
// targets, bit for bit), names, rows, comments, and for a malformed file the
// first malformed line's message with its line number in the file.
// Streams are parsed on the calling thread. Threads never call back into the
// caller, and no read polls for an interrupt, serial or parallel. (Every
// caller reads before it trains; a read takes no context of its caller, so
// one inside a pool's task would start its own nr_thread threads.)
//
// COST. One pass over the bytes; each chunk's storage block grows
// geometrically (realloc), so a file costs a handful of allocations whatever
// its size, and the rows are never copied to be joined. Running out of memory
// throws std::bad_alloc, with nothing leaked and no thread left running.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "solvers/records.h"

struct svmlight_data {
  sample_set samples;      // labels or targets, rows: malloc; rows point into the blocks
  feature_entry* entries;  // the rows of the first chunk back to back; malloc
  int max_index;           // largest feature index in the file
  // The rows of the later chunks of a parallel read, a block each; malloc.
  // Empty after a serial read, where entries holds every row.
  std::vector<feature_entry*> more_entries;
};

// Reads the whole file at path. The name in messages is path as given. With
// comments, it also gets one text per sample: what follows the line's '#',
// without surrounding blanks ("" for a line without comment).
// nr_thread as above (0 or 1: serial).
// With label_names, the names mode above; with task regression, the targets
// mode.
bool read_svmlight_file(const char* path, double bias, svmlight_data* data, std::string* error,
                        std::vector<std::string>* comments = nullptr, int nr_thread = 0,
                        std::vector<std::string>* label_names = nullptr,
                        task_kind task = task_kind::classification);

// The same over text already in memory (not NUL-terminated); name is used in
// messages only.
bool parse_svmlight(const char* text, std::size_t size, const char* name, double bias,
                    svmlight_data* data, std::string* error,
                    std::vector<std::string>* comments = nullptr, int nr_thread = 0,
                    std::vector<std::string>* label_names = nullptr,
                    task_kind task = task_kind::classification);

// The same in exactly chunk_count chunks (1: serial), whatever their size:
// what parse_svmlight does with its own chunk count, open to tests.
bool parse_svmlight_chunks(const char* text, std::size_t size, const char* name, double bias,
                           svmlight_data* data, std::string* error,
                           std::vector<std::string>* comments, int nr_thread, int chunk_count,
                           std::vector<std::string>* label_names = nullptr,
                           task_kind task = task_kind::classification);

// One process's share of a distributed read of the regular file at path:
// the lines that start in byte range share of shares equal ranges, each
// range's start moved forward to the start of a line as the parallel read
// cuts its chunks, so that the shares hold every line exactly once; parsed
// on nr_thread threads (no comments, no names). result gets the share's
// lines. A malformed line sets result->malformed, its line counted in the
// share (result->lines) and *error its reason alone, for the caller to place
// in the file once the earlier shares' lines are known
// (svmlight_line_error); other failures name the file.
struct svmlight_share {
  long long lines = 0;
  bool malformed = false;
};
bool read_svmlight_share(const char* path, int share, int shares, double bias, svmlight_data* data,
                         std::string* error, svmlight_share* result, int nr_thread = 0,
                         task_kind task = task_kind::classification);
// "name:line: reason", the reader's message for a malformed line.
std::string svmlight_line_error(const char* name, long long line, const std::string& reason);

// Frees the arrays and blocks and zeroes the record.

void release_svmlight_data(svmlight_data* data);

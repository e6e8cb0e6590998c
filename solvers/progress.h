// Where the core's text goes: the solvers' progress (standard output by
// default), a run's result lines (the cost search's line per cost; standard
// output by default) and the core's warnings and errors (standard error by
// default). A host's front end prints the last two with its own print
// function (matlab/host_text.h), where its user can see and capture them.
//
// The destination is per thread, so that a front end can silence a run (-q)
// and a parallel run can collect each task's text and print it afterwards in
// task order. A thread that never set a sink writes to the process's streams,
// exactly as printf and fputs(stderr) would.
#pragma once

#include <cstdarg>
#include <cstddef>

enum class text_channel { progress, result, warning };

struct progress_sink {
  // Receives length bytes of text (no terminator needed); nullptr discards.
  void (*write)(void* context, text_channel channel, const char* text, std::size_t length);
  void* context;
};

// The process's own streams: progress and results to stdout, warnings to stderr.
progress_sink standard_streams_sink();
// Discards progress and results and passes warnings to standard error (what
// -q means).
progress_sink quiet_sink();

// The calling thread's sink.
progress_sink current_progress_sink();

// Sets the calling thread's sink for its lifetime, then restores the previous one.
class scoped_progress_sink {
 public:
  explicit scoped_progress_sink(progress_sink sink);
  ~scoped_progress_sink();
  scoped_progress_sink(const scoped_progress_sink&) = delete;
  scoped_progress_sink& operator=(const scoped_progress_sink&) = delete;

 private:
  progress_sink previous_;
};

// printf-style text to the calling thread's sink on the given channel.
void emit_text(text_channel channel, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void emit_text_list(text_channel channel, const char* format, va_list arguments);

// Flushes standard output when the sink is the standard one, so that the
// solvers' progress marks appear as they are made.
void flush_progress();

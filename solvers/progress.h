// Where the core's text goes: the solvers' progress (standard output by
// default), a run's result lines (the cost search's line per cost; standard
// output by default) and the core's warnings and errors (standard error by
// default). A host's front end prints the last two with its own print
// function (matlab/host_text.h), where its user can see and capture them.
//
// A sink is one field of a call's solve context (solve_context.h), so that a
// front end can silence a run (-q) and a parallel run can collect each task's
// text and print it afterwards in task order. The root context writes to the
// process's streams, exactly as printf and fputs(stderr) would.
#pragma once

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

// Whether sink is standard_streams_sink(), whose progress marks are flushed
// as they are made.
bool is_standard_streams(const progress_sink& sink);

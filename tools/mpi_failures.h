// How kelp-train-mpi's processes speak and fail. Process 0 alone prints:
// every process computes the same text, so the others' standard output and
// error go to /dev/null. A failure that only some processes meet while the
// others wait in a sum (an allocation refused, an interruption) cannot wait
// for them: the failing process hands its message to process 0, which prints
// it, once, and ends every process (MPI_Abort, whose own notice mpirun adds).
// A failure every process meets at the same point (a line of the data, an
// overflow: the same bits everywhere) is instead agreed on and ends the run
// with exit status 1, printed by process 0.
#pragma once

#include <string>

// After MPI_Init, once: silences the other processes and has process 0
// listen for their failures (on a thread of its own, which only polls).
void start_failure_watch(int rank);

// Ends every process after process 0 printed "Error: " message (exit status 1).
[[noreturn]] void fail_every_process(const std::string& message);

// Collective, before MPI_Finalize: no process can fail after it.
void stop_failure_watch();

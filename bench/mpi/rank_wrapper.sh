#!/bin/bash
# Runs one rank (or kelp-train itself) under /usr/bin/time for its peak
# resident memory (KiB) and its user and system seconds, into
# $KELP_MEMORY_DIR/rank.<MPI rank, 0 without MPI>, with
# its stdout line-buffered so that timed_run.py sees each iteration's line as
# it is printed.
exec /usr/bin/time -f "%M %U %S" -o "$KELP_MEMORY_DIR/rank.${OMPI_COMM_WORLD_RANK:-0}" \
  stdbuf -oL "$@"

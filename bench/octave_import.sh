#!/bin/sh
# bench/octave_import.sh MEX_DIR OUT.csv [ROWS PER_ROW COLUMNS REPEATS]
# Runs bench/octave_import.m against the modules in MEX_DIR, one Octave process
# per layout (the solvers' progress discarded), and adds the machine's load
# before and after each to OUT.csv.
set -e
here=$(dirname "$0")
mex_dir=$1
out=$2
shift 2
: > "$out"
for layout in rows col; do
  echo "${layout}_load_before,$(cut -d' ' -f1-3 /proc/loadavg)" >> "$out"
  octave-cli --no-gui --quiet --no-history "$here/octave_import.m" "$mex_dir" $layout "$out" "$@" \
    > /dev/null
  echo "${layout}_load_after,$(cut -d' ' -f1-3 /proc/loadavg)" >> "$out"
done
echo "cores,$(nproc)" >> "$out"

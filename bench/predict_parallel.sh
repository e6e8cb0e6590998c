#!/bin/bash
# bench/predict_parallel.sh [BUILD]
#
# kelp-predict as a whole process against its thread count: -n 1, 2, 4, 8
# and 15 (and the serial mode, no -n) on an SVMlight text test file of the
# generated 10^6-row set of bench/peers (its training rows, 10^6 x 10^5,
# about 50 non-zeros a row, values in the shortest form that reads back as
# the same double), with models that kelp-train makes from the 10^5-row test
# rows. Writes the markdown table to stdout (bench/predict_parallel.md holds
# the last one). Times are the best of $REPEATS runs (default 3); each run's
# output goes to a file in $KELP_PREDICT_DATA (default /tmp/kelp-pred), next
# to the data.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/release}
peers=${KELP_PEERS_DATA:-/tmp/kelp-peers}
data=${KELP_PREDICT_DATA:-/tmp/kelp-pred}
repeats=${REPEATS:-3}
python=/usr/bin/python3  # Debian's, with numpy
mkdir -p "$data"

if [ ! -f "$peers/large.train.bin" ]; then
  cmake --build "$build" --target peers_data > /dev/null
  "$build/bench/peers/peers_data" generate 1000000 100000 100000 50 2 42 "$peers/large"
fi

# to_svmlight BIN SVM: a peers data file (bench/peers/peer_data.h) as SVMlight text.
to_svmlight() {
  "$python" - "$1" "$2" <<'PY'
import sys
import numpy as np
with open(sys.argv[1], "rb") as f:
    assert f.read(8) == b"KELPCSR1"
    rows, columns, nonzeros = (int(v) for v in np.fromfile(f, "<i8", 3))
    labels = np.fromfile(f, "<i4", rows).tolist()
    start = np.fromfile(f, "<i8", rows + 1).tolist()
    column = np.fromfile(f, "<i4", nonzeros).tolist()
    value = np.fromfile(f, "<f8", nonzeros).tolist()
with open(sys.argv[2] + ".part", "w") as out:
    for i in range(rows):
        entries = " ".join("%d:%r" % (column[k], value[k]) for k in range(start[i], start[i + 1]))
        out.write("%d %s\n" % (labels[i], entries))
PY
  mv "$2.part" "$2"
}
[ -f "$data/test.svm" ] || to_svmlight "$peers/large.train.bin" "$data/test.svm"
[ -f "$data/train.svm" ] || to_svmlight "$peers/large.test.bin" "$data/train.svm"
[ -f "$data/s2.model" ] || "$build/tools/kelp-train" -q "$data/train.svm" "$data/s2.model"
[ -f "$data/s0.model" ] || "$build/tools/kelp-train" -q -s 0 "$data/train.svm" "$data/s0.model"

# best OPTIONS...: the best wall time of $repeats runs, in seconds.
best() {
  local best_time="" t
  for _ in $(seq "$repeats"); do
    t=$( { /usr/bin/time -f %e "$build/tools/kelp-predict" "$@" > /dev/null; } 2>&1 | tail -1)
    if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$t
    fi
  done
  echo "$best_time"
}

cases=("labels (-s 2)|$data/s2.model|"
       "decision values (-s 2 -d 1)|$data/s2.model|-d 1"
       "probabilities (-s 0 -b 1)|$data/s0.model|-b 1")
threads="1 2 4 8 15"
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(getconf _NPROCESSORS_ONLN) cores; load before: $(uptime | sed 's/.*load average: //')"
echo "Test file: $(du -h "$data/test.svm" | cut -f1), $(wc -l < "$data/test.svm") rows; best of $repeats whole runs, seconds"
echo
header="| output | serial |" rule="|---|---|"
for t in $threads; do header="$header -n $t |" rule="$rule---|"; done
echo "$header speedup -n 15 / -n 1 |"
echo "$rule---|"
for c in "${cases[@]}"; do
  IFS='|' read -r name model options <<< "$c"
  # shellcheck disable=SC2086 # the options are words
  line="| $name | $(best $options "$data/test.svm" "$model" "$data/out") |"
  first="" last=""
  for t in $threads; do
    # shellcheck disable=SC2086
    s=$(best $options -n "$t" "$data/test.svm" "$model" "$data/out")
    line="$line $s |"
    [ -n "$first" ] || first=$s
    last=$s
  done
  echo "$line $(awk -v a="$first" -v b="$last" 'BEGIN { printf "%.1fx", a / b }') |"
done
echo
echo "Load after: $(uptime | sed 's/.*load average: //')"

#!/bin/bash
# bench/peers/run_whole_process.sh
#
# kelp-train and kelp-predict as whole processes (reading the text file,
# training, writing the model or the predictions) in the serial mode and at
# -n 1, 2, 4, 8 and every core, on the generated sets of run.sh large written
# out as SVMlight text: the two-class 10^6 x 10^5 set (50M non-zeros) for
# -s 0, 1, 2 and 3, its 5-class 10^5-row sibling for -s 4 (one Crammer-Singer
# problem), and kelp-predict on the 10^5-row test set with the -s 0 model.
# Wall time and peak memory from /usr/bin/time; best of 3 for runs under 30 s,
# one run otherwise. Writes whole_process.csv and machine_whole_process.txt
# here, then whole_process_report.py writes whole_process_results.md and
# whole_process_speedup.png.
#
#   KELP_PEERS_DATA      data folder (default /tmp/kelp-peers, as run.sh)
#   KELP_WHOLE_BUILD     build folder (default build-whole-bench)
#   THREADS              the largest thread count (default: every core)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/machine.sh"
root=$(cd "$here/../.." && pwd)
build=${KELP_WHOLE_BUILD:-$root/build-whole-bench}
data=${KELP_PEERS_DATA:-/tmp/kelp-peers}
cores=${THREADS:-$(getconf _NPROCESSORS_ONLN)}
python=/usr/bin/python3

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_TESTS=OFF > /dev/null
cmake --build "$build" --target peers_data kelp-train kelp-predict > /dev/null
bin=$build/bench/peers
tools=$build/tools
[ -f "$data/large.train.bin" ] ||
  "$bin/peers_data" generate 1000000 100000 100000 50 2 42 "$data/large"
[ -f "$data/large5.train.bin" ] ||
  "$bin/peers_data" generate 100000 25000 100000 50 5 43 "$data/large5"
text=$data/text
mkdir -p "$text"
for set in large.train large.test large5.train; do
  [ -f "$text/$set.svm" ] || "$bin/peers_data" svmlight "$data/$set.bin" "$text/$set.svm"
done

machine=$here/machine_whole_process.txt
{
  machine_header
} > "$machine"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
results=$here/whole_process.csv
echo "program,type,threads,seconds,peak_mib" > "$results"

# One timed run: prints "seconds peak_KiB"; a failing run stops the script.
timed() {
  /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" > /dev/null
  cat "$scratch/time"
}

# best of 3 (1 when the first run takes 30 s or more): "seconds peak_MiB"
best_of() {
  local best="" peak=0 seconds kib
  for repeat in 1 2 3; do
    read -r seconds kib < <(timed "$@")
    peak=$((kib > peak ? kib : peak))
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    awk "BEGIN{exit !($seconds >= 30)}" && break
  done
  echo "$best $((peak / 1024))"
}

thread_settings="serial 1 2 4 8 $cores"
for type in 0 1 2 3 4; do
  file=$text/large.train.svm
  [ "$type" = 4 ] && file=$text/large5.train.svm
  for threads in $thread_settings; do
    option=()
    [ "$threads" = serial ] || option=(-n "$threads")
    read -r seconds mib < <(best_of "$tools/kelp-train" -q -s "$type" "${option[@]}" "$file" \
      "$scratch/model")
    echo "kelp-train,$type,$threads,$seconds,$mib" | tee -a "$results"
  done
done

"$tools/kelp-train" -q -s 0 "$text/large.train.svm" "$scratch/model"
for threads in $thread_settings; do
  option=()
  [ "$threads" = serial ] || option=(-n "$threads")
  read -r seconds mib < <(best_of "$tools/kelp-predict" "${option[@]}" "$text/large.test.svm" \
    "$scratch/model" "$scratch/predictions")
  echo "kelp-predict,0,$threads,$seconds,$mib" | tee -a "$results"
done
echo "load after: $(uptime | sed 's/.*load average: //')" >> "$machine"

$python "$here/whole_process_report.py" "$here"

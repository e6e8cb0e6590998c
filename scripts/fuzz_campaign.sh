#!/usr/bin/env bash
# A long random fuzzing campaign, apart from the test command: every libFuzzer
# target (or the ones named) runs for the given number of minutes, all at once,
# one process each, each from a random seed on a working copy of its corpus
# (fuzz/corpus/<name>/ and fuzz/regressions/<name>/). A target that fails is
# started again on the same working corpus for the time left, so one finding
# does not end its share of the campaign.
#
#   scripts/fuzz_campaign.sh MINUTES [name...]
#
# Everything goes to build/fuzz-campaign/<name>/ (the repository is never
# written to): the grown corpus in corpus/, each failing input in artifacts/,
# libFuzzer's output in log.<run>. At the end one line per target gives its
# executions and findings; the exit status is 1 when anything was found.
#
# A finding is fixed like any other fault: its fix, a test that fails without
# it, and the input itself copied to fuzz/regressions/<name>/ under a name that
# says what it broke, so that scripts/run_fuzzers.sh replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-}
case $minutes in '' | *[!0-9]*) echo "usage: $0 MINUTES [name...]" >&2; exit 2 ;; esac
shift
wanted=("$@")

. scripts/fuzz_build.sh
campaign=build/fuzz-campaign
deadline=$(($(date +%s) + 60 * minutes))

# One target until the deadline. Its executable is copied first, so that a
# rebuild during the campaign (a fix under way) does not change what runs.
campaign_target() {  # name, executable
  local name=$1 dir=$campaign/$1 run=0 executions=0 status runs left
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp "$2" "$dir/fuzzer"
  for seeds in "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    if [ -d "$seeds" ]; then cp -R "$seeds/." "$dir/corpus/"; fi
  done
  local options=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1
                 -artifact_prefix="$dir/artifacts/")
  if [ -f "fuzz/$name.dict" ]; then options+=(-dict="fuzz/$name.dict"); fi
  while left=$((deadline - $(date +%s))) && [ "$left" -gt 0 ] && [ "$run" -lt 50 ]; do
    run=$((run + 1))
    status=0
    "$dir/fuzzer" "${options[@]}" -max_total_time="$left" "$dir/corpus" >"$dir/log.$run" 2>&1 ||
      status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.$run" | tail -n 1)
    executions=$((executions + ${runs:-0}))
    [ "$status" -eq 0 ] || echo "fuzz campaign: $name: run $run failed (exit $status), see $dir/log.$run"
  done
  local found
  # libFuzzer also keeps slow-unit-* inputs, which are no failures.
  found=$(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) | wc -l)
  echo "$name $executions $found $run" >"$dir/summary"
}

pids=()
names=()
while read -r name binary; do
  [ -n "$name" ] || continue
  if [ "${#wanted[@]}" -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  campaign_target "$name" "$binary" &
  pids+=($!)
  names+=("$name")
done <"$build/fuzzers.txt"
echo "fuzz campaign: ${#pids[@]} targets for $minutes min, in $campaign/"
for pid in "${pids[@]}"; do wait "$pid"; done

total=0
for name in "${names[@]}"; do
  read -r name executions found runs <"$campaign/$name/summary"
  echo "fuzz campaign: $name: $executions executions in $runs run(s), $found failing input(s)" \
    "$([ "$found" -eq 0 ] || echo "in $campaign/$name/artifacts/")"
  total=$((total + found))
done
[ "$total" -eq 0 ]

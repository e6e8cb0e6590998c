#!/usr/bin/env bash
# Builds every libFuzzer target (clang++, -DKELP_FUZZ=ON, in build/fuzz) and runs
# each for the given number of seconds (default 60) on a scratch copy of its seed
# corpus fuzz/corpus/<name>/, so that the repository's corpus is never written to.
# Fails on any crash, leak, timeout or out-of-memory; the input that failed is
# kept under build/fuzz/artifacts/<name>/. With 0 seconds each target only runs
# its seed corpus once (libFuzzer reads -max_total_time=0 as "no limit").
#
#   scripts/run_fuzzers.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;; esac

scripts/install_deps.sh
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_FUZZ=ON -DKELP_TESTS=OFF -DKELP_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target kelp_fuzzers -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

passed=0
failed=0
# fuzzers.txt: one "name executable" line per target, written by fuzz/CMakeLists.txt.
while read -r name binary; do
  [ -n "$name" ] || continue
  corpus=$scratch/$name
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -R "fuzz/corpus/$name/." "$corpus/"; fi
  artifacts=$build/artifacts/$name
  mkdir -p "$artifacts"
  # The targets' own messages (stdout, stderr) are closed; libFuzzer and the
  # sanitizers still report on a copy of stderr.
  options=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=3
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ "$seconds" -eq 0 ]; then options+=(-runs=0); else options+=(-max_total_time="$seconds"); fi
  if [ -f "fuzz/$name.dict" ]; then options+=(-dict="fuzz/$name.dict"); fi
  log=$scratch/$name.log
  status=0
  "$binary" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name: ${runs:-?} executions in ${seconds} s$([ "$seconds" -ne 0 ] || echo ' (seed corpus only)'), no failure"
    passed=$((passed + 1))
  else
    tail -n 80 "$log"
    echo "fuzz: $name FAILED (exit $status); failing input kept in $artifacts/"
    failed=$((failed + 1))
  fi
done <"$build/fuzzers.txt"

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the unit tests in a
# plain build (with the Octave end-to-end suite) and again under AddressSanitizer +
# UndefinedBehaviorSanitizer, then every fuzzer for KELP_FUZZ_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
jobs=$(nproc)

run_build() {  # name, cmake options...
  local dir=build/$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== unit tests (release build)"
run_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=Debug -DKELP_SANITIZE=ON -DKELP_BENCHMARKS=OFF
echo "== fuzzers (${KELP_FUZZ_SECONDS:-60} s each)"
scripts/run_fuzzers.sh "${KELP_FUZZ_SECONDS:-60}"

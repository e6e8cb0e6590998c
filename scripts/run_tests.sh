#!/usr/bin/env bash
# Installs what is missing, then checks the formatting, builds and runs every
# test: the unit tests in a plain build (with the Octave end-to-end suite) and
# again under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer (the parallel mode); the main job as the
# README gives it (scripts/run_demo.sh) in a fresh copy of the tree; the Octave
# package, installed into a throwaway folder; then every fuzzer on the inputs
# kept in the repository and for a fixed count of runs from a fixed seed
# (scripts/run_fuzzers.sh), so that the verdict depends on the commit alone;
# KELP_FUZZ=replay replays the kept inputs only.
#
# The number of build and test jobs is CMAKE_BUILD_PARALLEL_LEVEL (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_build() {  # name, cmake options...
  local dir=build/$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# First: a formatting difference fails in seconds, before any build.
echo "== formatting (.clang-format)"
scripts/check_format.sh

# The release build has kelp-train-mpi, and its tests run mpirun on this
# machine (tests/tools/mpi_tools_test.cpp passes --allow-run-as-root and
# --oversubscribe: the CI runs as root, on as few as two cores).
echo "== unit tests (release build)"
run_build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The sanitizer builds leave MPI out: every MPI run fails there on Open MPI's
# own faults (LeakSanitizer: its start-up's allocations, never freed;
# ThreadSanitizer: a lock-order inversion in its TCP transport), which a
# suppression list for a library we do not build would chase from version to
# version; and the test of one process's failed allocation limits an address
# space that the sanitizers' shadow memory alone exceeds. kelp-train-mpi's own
# code is the release tests'.
no_mpi=-DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON
echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=Debug -DKELP_SANITIZE=ON -DKELP_BENCHMARKS=OFF "$no_mpi"
echo "== unit tests under ThreadSanitizer (the parallel mode's threads)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_build tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_THREAD_SANITIZER=ON -DKELP_BENCHMARKS=OFF \
  "$no_mpi"

# The README's first command, run as a new user runs it: in a copy of the tree
# without any build folder, so that a target the demo needs but the demo script
# does not build fails here, as it would on a fresh clone.
echo "== scripts/run_demo.sh in a fresh copy of the tree"
fresh=$scratch/fresh
mkdir "$fresh"
tar -cf - --exclude=./.git --exclude=./build --exclude='./build-*' . | tar -xf - -C "$fresh"
if (cd "$fresh" && scripts/run_demo.sh) >"$scratch/demo.log" 2>&1; then
  echo "demo: ran to the end ($(wc -l <"$scratch/demo.log") lines of output)"
else
  status=$?
  cat "$scratch/demo.log"
  echo "demo: FAILED (exit $status)"
  exit 1
fi

echo "== the Octave package: pkg install into a throwaway folder, pkg load, check"
scripts/check_octave_package.sh

fuzz_mode=${KELP_FUZZ:-fuzz}
echo "== fuzzers (the kept inputs$([ "$fuzz_mode" = replay ] || echo ', then fixed runs'))"
scripts/run_fuzzers.sh "$fuzz_mode"

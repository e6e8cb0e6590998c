#!/usr/bin/env bash
# The main job: installs what is missing, builds the Octave modules and the
# command-line tools, and runs examples/demo.m on the shipped datasets: the
# first names (data/names.svm, classification), then the State of the Union
# passages (data/sotu.svm, regression). Exits non-zero when any step, the demo
# included, fails.
#
# KELP_BUILD_DIR (default build/release) is the build folder; the number of build
# jobs is CMake's own CMAKE_BUILD_PARALLEL_LEVEL (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KELP_BUILD_DIR:-build/release}

echo "== checking the Debian packages the build needs (installs any that are missing)"
scripts/install_deps.sh

echo "== building the Octave modules and kelp-train, kelp-predict in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target kelp_modules kelp-train kelp-predict

echo "== running examples/demo.m in Octave"
# Line-buffered stdout keeps the solvers' progress lines (C stdio) in step with
# Octave's own output when this script's output goes to a pipe or a file. An
# error inside the demo ends Octave with status 1, and this script with it.
mex_dir=$(cd "$build/mex" && pwd)
stdbuf -oL octave-cli --no-gui --quiet --no-history \
  --eval "warning('off', 'Octave:shadowed-function'); addpath('examples'); demo('$mex_dir')"

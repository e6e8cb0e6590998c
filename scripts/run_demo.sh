#!/usr/bin/env bash
# The main job: installs what is missing, builds the two Octave modules, and
# runs examples/demo.m on the shipped first-name dataset (data/names.svm).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== checking the Debian packages the build needs (installs any that are missing)"
scripts/install_deps.sh

echo "== building train.mex and predict.mex in build/release"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target kelpfit kelpcast

echo "== running examples/demo.m in Octave"
# Line-buffered stdout keeps the solvers' progress lines (C stdio) in step with
# Octave's own output when this script's output goes to a pipe or a file.
stdbuf -oL octave-cli --no-gui --quiet --no-history \
  --eval "warning('off', 'Octave:shadowed-function'); addpath('examples'); demo('build/release/mex')"

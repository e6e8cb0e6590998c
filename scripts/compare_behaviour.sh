#!/usr/bin/env bash
# Shows that two builds behave the same, byte for byte, on the fixed matrix of
# tests/behaviour/run_matrix.sh: model files, predictions, printed text, exit
# codes and the Octave modules' structs and text, in the serial and the
# parallel mode, for every type.
#
#   scripts/compare_behaviour.sh BUILD_DIR           this build against the
#       digests kept in tests/behaviour/reference.sha256 (taken on the x86-64
#       Debian machines the project is built on; another libm may round apart)
#   scripts/compare_behaviour.sh BUILD_DIR REVISION  this build against
#       REVISION, built here in a temporary worktree
#   scripts/compare_behaviour.sh --record BUILD_DIR  rewrites the digests
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
reference=tests/behaviour/reference.sha256

record=0
if [ "${1:-}" = --record ]; then
  record=1
  shift
fi
build=${1:?usage: compare_behaviour.sh [--record] BUILD_DIR [REVISION]}
revision=${2:-}

scratch=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$scratch/base" 2>/dev/null || true; rm -rf "$scratch"' EXIT

digests() {  # output folder
  (cd "$1" && find . -type f | LC_ALL=C sort | xargs sha256sum)
}

tests/behaviour/run_matrix.sh "$build" "$scratch/new"
if [ "$record" = 1 ]; then
  digests "$scratch/new" >"$reference"
  echo "recorded $(wc -l <"$reference") digests in $reference"
  exit 0
fi

if [ -z "$revision" ]; then
  if diff <(digests "$scratch/new") "$reference"; then
    echo "same: $(wc -l <"$reference") outputs match $reference"
  else
    echo "DIFFERENT from $reference (lines above: < this build, > the reference)"
    exit 1
  fi
  exit 0
fi

git worktree add --detach "$scratch/base" "$revision" >/dev/null
cmake -S "$scratch/base" -B "$scratch/base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELP_BENCHMARKS=OFF >/dev/null
cmake --build "$scratch/base/build" >/dev/null
tests/behaviour/run_matrix.sh "$scratch/base/build" "$scratch/old"
if diff -r "$scratch/old" "$scratch/new"; then
  echo "same: $(find "$scratch/new" -type f | wc -l) outputs identical to $revision"
else
  echo "DIFFERENT from $revision"
  exit 1
fi

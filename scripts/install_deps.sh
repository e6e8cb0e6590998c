#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
# Idempotent and non-interactive; runs apt-get as root (or through sudo).
# One line per step; apt-get's own output goes to a log file that is shown
# only when a step fails.
set -euo pipefail

packages=(g++ cmake ninja-build make libgtest-dev libbenchmark-dev
          clang clang-format libclang-rt-14-dev octave liboctave-dev
          openmpi-bin libopenmpi-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#packages[@]} Debian packages present"
  exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/kelp-install-deps.XXXXXX.log")

step() {  # description, command...
  local what=$1
  shift
  echo "deps: $what"
  if ! "$@" >>"$log" 2>&1; then
    echo "deps: FAILED: $what; apt-get's output ($log):" >&2
    cat "$log" >&2
    exit 1
  fi
}

step "updating the package lists" "${as_root[@]}" apt-get update
# With recommends: the packages as this project is tested with (Octave pulls its
# usual companions).
step "installing ${missing[*]}" "${as_root[@]}" apt-get install -y "${missing[@]}"
rm -f "$log"
echo "deps: done"

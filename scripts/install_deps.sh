#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
# Idempotent and non-interactive; runs apt-get as root (or through sudo).
set -euo pipefail

packages=(g++ cmake ninja-build make libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev octave liboctave-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
# With recommends: the packages as this project is tested with (Octave pulls its
# usual companions).
"${as_root[@]}" apt-get install -y -qq "${missing[@]}"

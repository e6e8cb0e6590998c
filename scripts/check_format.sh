#!/usr/bin/env bash
# Checks every C++ source of the tree against .clang-format and fails on any
# difference, showing what clang-format would change. Mend with
# `clang-format -i <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tracked files and the new ones not ignored; outside a git checkout, every
# source but the build folders'.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
                       while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
                       \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort)
fi

unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
    clang-format "$f" | diff -u --label "$f" --label "$f (clang-format)" "$f" - || true
  fi
done
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format: ${unformatted[*]}"
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format ($(clang-format --version | sed 's/.*version //'))"

#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as .clang-format says.
#   scripts/check-format.sh         lists the files that differ; fails when any does
#   scripts/check-format.sh --fix   formats them in place
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.h' '*.cpp' 2>/dev/null ||
                     find . -path ./build -prune -o \( -name '*.h' -o -name '*.cpp' \) -print)
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
clang-format --dry-run --Werror "${files[@]}"

#!/usr/bin/env bash
# Configures (once) and builds the sanitizer build: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer everywhere, the whole test suite and the libFuzzer targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-asan}"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
nice "$root/scripts/build.sh" "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPLATTERLY_SANITIZE=ON -DPLATTERLY_FUZZ=ON -DPLATTERLY_BUILD_BENCHMARKS=OFF "${launcher[@]}"

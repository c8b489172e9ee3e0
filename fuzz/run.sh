#!/usr/bin/env bash
# Runs every fuzz target in turn for FUZZ_SECONDS (default 300) from its seed corpus.
# What libFuzzer finds new goes to a scratch corpus in the build folder; crashes, leaks and
# slow inputs are written there too (build-asan/fuzz/findings/), never into the repository.
# FUZZ_TARGETS="fuzz_manifest fuzz_row_drag" picks some.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
seconds="${FUZZ_SECONDS:-300}"

"$root/fuzz/build.sh" "$build"

export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
findings="$build/fuzz/findings"
mkdir -p "$findings"
status=0
while IFS=: read -r target corpus; do
    [ -n "$target" ] || continue
    if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then continue; fi
    scratch="$build/fuzz/corpus/$corpus"
    mkdir -p "$scratch"
    echo "== $target for ${seconds}s"
    if ! nice "$build/fuzz/$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$scratch" "$root/fuzz/corpus/$corpus" 2>"$findings/$target.log"; then
        echo "$target FAILED; see $findings/$target.log" >&2
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$findings/$target.log" || true
done <"$build/fuzz/targets.txt"
exit $status

#!/usr/bin/env bash
# Builds and runs the whole suite headless, in a private home, on a private D-Bus
# session bus and against a private PulseAudio server with a null sink.
#   scripts/test.sh                   the whole suite, then again under the sanitizers
#   scripts/test.sh --ctest ARGS...   only ctest ARGS in build/ (or $TEST_BUILD, such as
#                                     build-asan made by fuzz/build.sh), in the same sandbox
set -euo pipefail
only=()
if [ "${1:-}" = --ctest ]; then shift; only=("$@"); fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
if [ ${#only[@]} -gt 0 ] && [ -n "${TEST_BUILD:-}" ]; then
    case "$TEST_BUILD" in /*) build="$TEST_BUILD" ;; *) build="$root/$TEST_BUILD" ;; esac
fi

"$root/scripts/build.sh" "$build"

sandbox="$(mktemp -d /tmp/platterly-test.XXXXXX)"
cleanup() {
    if [ -n "${PULSE_PID:-}" ]; then kill "$PULSE_PID" 2>/dev/null || true; fi
    rm -rf "$sandbox"
}
trap cleanup EXIT

export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8

# A real sound server whose only sink discards what it plays; its monitor can be recorded.
"$root/scripts/start-pulse.sh" "$sandbox/pulse.log"
PULSE_PID="$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"

cd "$build"
if [ ${#only[@]} -gt 0 ]; then
    export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    dbus-run-session -- ctest --output-on-failure --timeout 300 "${only[@]}"
    exit $?
fi
status=0
dbus-run-session -- ctest --output-on-failure --progress --timeout 300 -j2 || status=1

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, with a short run of
# each fuzz target from its seed corpus (label "fuzz") in the same call.
"$root/fuzz/build.sh" "$root/build-asan"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$root/build-asan"
dbus-run-session -- ctest --output-on-failure --progress --timeout 600 -j2 || status=1
exit $status

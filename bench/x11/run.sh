#!/usr/bin/env bash
# Runs bench/x11/player.py in a private home, on a private D-Bus session bus and against a
# private PulseAudio server with a null sink, as the test command does. Arguments go to player.py.
#   bench/x11/run.sh launch            launch -> window mapped, median of 7
#   bench/x11/run.sh first-sound       launch -> first audible sample, Space sent at the map
#   bench/x11/run.sh drop 10000        drop of a generated library -> the next key answered
#   bench/x11/run.sh cue-drop 200      drop of 200 FLAC rips with CUE sheets -> the next key
#   bench/x11/run.sh memory            PSS and CPU while playing an MP3 album
#   bench/x11/run.sh cue-next          Next from one CUE track to the next of its file -> its first sample
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
sandbox="$(mktemp -d /tmp/platterly-bench.XXXXXX)"
cleanup() {
    [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
    rm -rf "$sandbox"
}
trap cleanup EXIT
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$sandbox/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
"$root/scripts/start-pulse.sh" "$sandbox/pulse.log"
PULSE_PID="$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
dbus-run-session -- python3 "$root/bench/x11/player.py" "$@"

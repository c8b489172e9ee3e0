#!/usr/bin/env bash
# Screenshots of the player's main states under Xvfb, each cropped to the player's windows, for
# looking at before a release and for the software centres (the metainfo names some of them):
# empty, with the demo album and its cover, the feedback overlay, the album popover, help, an
# alert. In a home, runtime folder and PulseAudio server of its own.
# Usage: scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$build/screenshots}"
for tool in Xvfb xdotool xprop pulseaudio python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, xdotool, x11-utils, pulseaudio)" >&2; exit 1; }
done
sandbox="$(mktemp -d)"
cleanup() {
    pulseaudio --kill 2>/dev/null || true
    rm -rf "$sandbox"
}
trap cleanup EXIT
export HOME="$sandbox/home" XDG_RUNTIME_DIR="$sandbox/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
mkdir -p "$HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
# Off any session bus: the player would hand its album to one already running there.
unset DBUS_SESSION_BUS_ADDRESS
"$root/scripts/start-pulse.sh" "$sandbox/pulse.log"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
python3 "$root/scripts/screenshots.py" "$build" "$out"

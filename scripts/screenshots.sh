#!/usr/bin/env bash
# Screenshots of the player's main states under Xvfb, for looking at before a release:
# empty, with an album and its cover, the feedback overlay, the album popover, help, an alert.
# Usage: scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/build/screenshots}"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done
mkdir -p "$out"
sandbox="$(mktemp -d)"
export HOME="$sandbox" XDG_RUNTIME_DIR="$sandbox/run" XDG_CONFIG_HOME="$sandbox/.config"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export DISPLAY=:87 QT_QPA_PLATFORM=xcb
Xvfb "$DISPLAY" -screen 0 1024x700x24 >/dev/null 2>&1 &
xvfb=$!
"$root/scripts/start-pulse.sh" "$sandbox/pulse.log" || true
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
# No update check against the network while taking pictures.
mkdir -p "$XDG_CONFIG_HOME/Platterly" && printf '[General]\nVQ=1\n' > "$XDG_CONFIG_HOME/Platterly/Platterly.conf"
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    pulseaudio --kill 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$sandbox"
}
trap cleanup EXIT
sleep 1

shot() { sleep "${2:-0.6}"; import -window root "$out/$1.png"; echo "$out/$1.png"; }
# No window manager runs here: give the main window the focus ourselves.
keys() {
    local w
    w=$(xdotool search --sync --name '^Platterly\*?$' | head -n 1)
    xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key --clearmodifiers "$@"
}

"$build/platterly" >/dev/null 2>&1 & app=$!
shot 1-empty 1.5
kill "$app"; wait "$app" 2>/dev/null || true

demo="$build/demo/Demo.album"
if [ -f "$demo" ]; then
    "$build/platterly" "$demo" >/dev/null 2>&1 & app=$!
    shot 2-album 1.5
    keys space; shot 3-overlay 0.3
    keys ctrl+i; shot 4-popover
    keys Escape; keys F1; shot 5-help
    xdotool search --name 'Help' windowclose 2>/dev/null || true
    kill "$app"; wait "$app" 2>/dev/null || true
    # An album whose audio files went away: play shows the missing-files alert.
    sed 's|<string>/[^<]*\.mp3</string>|<string>/nonexistent/gone.mp3</string>|' "$demo" > "$sandbox/Gone.album"
    "$build/platterly" "$sandbox/Gone.album" >/dev/null 2>&1 & app=$!
    sleep 1.5; keys space; shot 6-alert
fi

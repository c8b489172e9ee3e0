#!/usr/bin/env bash
# A private PipeWire sound server (pipewire, wireplumber, pipewire-pulse) in FOLDER, on a
# runtime folder and a session bus of its own, with one null sink named "ci" as the default.
#   scripts/pipewire.sh start FOLDER      starts it (the bus only if it is not running yet) and
#                                         prints the PULSE_SERVER address of its PulseAudio side
#   scripts/pipewire.sh stop FOLDER       ends the three processes and waits for them; the bus
#                                         stays, so that start brings the same server back
#   scripts/pipewire.sh end FOLDER        stop, and the bus
#   scripts/pipewire.sh run COMMAND...    COMMAND against a server in a fresh folder, with
#                                         PULSE_SERVER and PLATTERLY_SOUND_SERVER=pipewire set
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
daemons=(pipewire wireplumber pipewire-pulse)

usage() {
    echo "usage: $0 start|stop|end FOLDER, or $0 run COMMAND..." >&2
    exit 2
}

# The daemons' environment: everything of theirs inside FOLDER, so that they read no one's
# configuration and their state (WirePlumber remembers the default sink) goes with the folder.
enter() {
    folder="$(mkdir -p "$1" && cd "$1" && pwd)"
    export HOME="$folder/home" XDG_RUNTIME_DIR="$folder/run"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_STATE_HOME="$HOME/.local/state"
    export XDG_DATA_HOME="$HOME/.local/share"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    unset PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE PULSE_RUNTIME_PATH
    mkdir -p "$HOME" "$folder/pid"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
}

alive() { [ -f "$folder/pid/$1" ] && kill -0 "$(cat "$folder/pid/$1")" 2>/dev/null; }

wait_for() {
    local what="$1"
    shift
    # Ten seconds at most, for a slow machine.
    for _ in $(seq 200); do
        # A probe that hangs (a server half up) is tried again too.
        if timeout 5 "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.05
    done
    echo "PipeWire: $what did not happen; see $folder/*.log" >&2
    return 1
}

start() {
    if ! alive dbus; then
        dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --nopidfile \
            --print-pid=1 >"$folder/pid/dbus" 2>>"$folder/dbus.log"
    fi
    # Sinks loaded through the PulseAudio side do not outlive a restart, so it loads "ci"
    # itself each time it starts, before it serves a client; at the rate of PulseAudio's "ci",
    # so that the tests' 48 kHz tracks pass through unchanged. (A client that came back in the
    # moment between the socket's appearance and a sink loaded by pactl was seen to stall it.)
    mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d"
    printf '%s\n' 'pulse.cmd = [' \
        '    { cmd = "load-module" args = "module-null-sink sink_name=ci rate=48000 channels=2" flags = [ ] }' \
        ']' >"$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d/ci.conf"
    # Each waits for the one before, as a desktop session starts them: WirePlumber gives up at
    # once when PipeWire is not there yet, and the PulseAudio side's clients find a default
    # sink only once WirePlumber keeps it.
    pipewire >>"$folder/pipewire.log" 2>&1 &
    echo $! >"$folder/pid/pipewire"
    wait_for "pipewire answering" pw-cli info 0
    wireplumber >>"$folder/wireplumber.log" 2>&1 &
    echo $! >"$folder/pid/wireplumber"
    wait_for "wireplumber keeping the default sink" \
        bash -c 'pw-cli ls Metadata | grep -q "metadata.name = \"default\""'
    pipewire-pulse >>"$folder/pipewire-pulse.log" 2>&1 &
    echo $! >"$folder/pid/pipewire-pulse"
    wait_for "the default sink \"ci\"" \
        bash -c 'pactl set-default-sink ci && [ "$(pactl get-default-sink)" = ci ]'
    echo "$PULSE_SERVER"
}

stop() {
    local pids=() name
    for name in "${daemons[@]}"; do
        if alive "$name"; then pids+=("$(cat "$folder/pid/$name")"); fi
        rm -f "$folder/pid/$name"
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    kill "${pids[@]}" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "${pids[@]}" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL "${pids[@]}" 2>/dev/null || true
}

end() {
    stop
    if alive dbus; then kill "$(cat "$folder/pid/dbus")"; fi
    rm -f "$folder/pid/dbus"
}

case "${1:-}" in
start | stop | end)
    [ $# -eq 2 ] || usage
    enter "$2"
    "$1"
    ;;
run)
    shift
    [ $# -gt 0 ] || usage
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/platterly-pipewire.XXXXXX")"
    trap '"$here/pipewire.sh" end "$scratch"; rm -rf "$scratch"' EXIT
    trap 'exit 143' TERM INT
    address="$("$here/pipewire.sh" start "$scratch")"
    # The command keeps its own home, runtime folder and session bus: only the sound is
    # PipeWire's.
    PULSE_SERVER="$address" PLATTERLY_SOUND_SERVER=pipewire "$@"
    ;;
*) usage ;;
esac

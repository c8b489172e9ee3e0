#!/usr/bin/env bash
# Starts a private PulseAudio daemon under $XDG_RUNTIME_DIR with one null sink named "ci".
# As root the daemon needs explicit flags; it warns about root but works.
set -euo pipefail
log="${1:-/dev/null}"
: "${XDG_RUNTIME_DIR:?}"
pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit --use-pid-file=yes \
    --disable-shm=yes --log-target=file:"$log" \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=ci rate=48000" \
    --load="module-always-sink" 2>>"$log"
for _ in $(seq 50); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && exit 0
    sleep 0.1
done
echo "PulseAudio did not start; see $log" >&2
exit 1

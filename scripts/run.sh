#!/usr/bin/env bash
# Starts the player from the build folder; opens the demo album when the build made one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
args=()
if [ -f "$build/demo/Demo.album" ]; then args+=("$build/demo/Demo.album"); fi
exec "$build/platterly" "${args[@]}"

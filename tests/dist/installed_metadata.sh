#!/usr/bin/env bash
# The installed tree as the software centres and the launchers read it: the AppStream metainfo
# (its launchable desktop entry found in the same tree) and the desktop entry pass their
# validators, strictly and without the network.
#   tests/dist/installed_metadata.sh BUILD
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
appstreamcli validate --no-net --strict "$root"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net --strict "$root/usr"
desktop-file-validate "$root"/usr/share/applications/*.desktop

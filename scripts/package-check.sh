#!/usr/bin/env bash
# Installs the Debian package that `make deb` built as a user does (apt-get install ./….deb),
# checks that the player runs from /usr and that the desktop's databases know it, then purges
# it (dpkg --purge) and checks that nothing of it is left behind. It changes the machine, so
# it is not part of `make test`: run it as root on a machine without Platterly installed.
#   scripts/package-check.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
deb="$(ls -t "$build"/package/platterly_*.deb 2>/dev/null | head -n 1 || true)"
[ -n "$deb" ] || { echo "no package in $build/package: run make deb first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root: it installs and purges the package" >&2; exit 1; }
if dpkg-query -W -f='${db:Status-Status}' platterly 2>/dev/null | grep -qv '^not-installed$'; then
    echo "platterly is installed already; this check needs a machine without it" >&2
    exit 1
fi

# Every path of the system that holds "platterly" (the package's name, in its files and in what
# the triggers of the desktop's databases make of them), and the caches that name its types.
traces() {
    find /usr /etc /opt /var -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o \
        -path /var/cache/apt -o -path /var/log -o -path /var/tmp \) -prune -o \
        -iname '*platterly*' -print 2>/dev/null | sort
    grep -ls 'platterly' /usr/share/applications/mimeinfo.cache \
        /usr/share/icons/hicolor/icon-theme.cache /usr/share/mime/globs2 2>/dev/null || true
}
before="$(traces)"
if [ -n "$before" ]; then
    echo "traces of Platterly before the install:" >&2
    echo "$before" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "Installing $deb"
apt-get install -y -q --no-install-recommends "$deb" >/dev/null
status=0
check() { if ! "$@"; then echo "FAILED: $*" >&2; status=1; fi; }
check test -x /usr/bin/platterly
check test -f /usr/share/metainfo/org.platterly.Platterly.metainfo.xml
echo "/usr/bin/platterly --version: $(/usr/bin/platterly --version)"
# The triggers ran: the album type is in the MIME database, the entry in the desktop's.
check test -f /usr/share/mime/application/x-platterly-album.xml
check grep -q 'application/x-platterly-album=.*org.platterly.Platterly.desktop' \
    /usr/share/applications/mimeinfo.cache
installed="$(dpkg -L platterly)"

echo "Purging platterly"
dpkg --purge platterly >/dev/null
after="$(traces)"
if [ -n "$after" ]; then
    echo "left behind:" >&2
    echo "$after" >&2
    status=1
fi
while IFS= read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then echo "left behind: $path" >&2; status=1; fi
done <<<"$installed"
if [ $status -eq 0 ]; then
    echo "package-check: installed, ran and purged; nothing of it is left"
fi
exit $status

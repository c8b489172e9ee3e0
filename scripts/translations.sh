#!/usr/bin/env bash
# Checks that a translation covers every text of the sources: lupdate refreshes a temporary
# copy of the .ts (the real file is left alone) and lrelease's counts must show no unfinished
# and no untranslated message. With --update, lupdate refreshes the real file instead.
#
#   scripts/translations.sh [--update] [--lupdate PATH] [--lrelease PATH] [TS_FILE]
#
# TS_FILE defaults to resources/translations/platterly_ja.ts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

update=0
lupdate="" lrelease=""
ts="$root/resources/translations/platterly_ja.ts"
while [ $# -gt 0 ]; do
    case "$1" in
        --update) update=1 ;;
        --lupdate) lupdate="$2"; shift ;;
        --lrelease) lrelease="$2"; shift ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) ts="$1" ;;
    esac
    shift
done
find_tool() {
    local found
    found="$(command -v "$1" 2>/dev/null || true)"
    [ -x "/usr/lib/qt6/bin/$1" ] && found="/usr/lib/qt6/bin/$1"
    [ -n "$found" ] || { echo "$1 not found (qt6-l10n-tools)" >&2; exit 2; }
    echo "$found"
}
[ -n "$lupdate" ] || lupdate="$(find_tool lupdate)"
[ -n "$lrelease" ] || lrelease="$(find_tool lrelease)"
[ -f "$ts" ] || { echo "no such translation: $ts" >&2; exit 1; }

# Every top-level folder of the program's own code: folders come and go as code moves, so the
# ones without translatable program text are listed instead.
sources=()
for dir in "$root"/*/; do
    name="$(basename "$dir")"
    case "$name" in
        tests | bench | fuzz | build* | tools | dist | scripts | resources) ;;
        *) sources+=("$root/$name") ;;
    esac
done

if [ "$update" = 1 ]; then
    # Run beside the file so that its locations stay relative to it.
    cd "$(dirname "$ts")"
    exec "$lupdate" -I "$root" "${sources[@]}" -no-obsolete -ts "$(basename "$ts")"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/platterly-ts.XXXXXX")"
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$ts")"
cp "$ts" "$copy"

if ! "$lupdate" -I "$root" "${sources[@]}" -no-obsolete -locations none -ts "$copy" \
    >"$work/lupdate.log" 2>&1; then
    cat "$work/lupdate.log" >&2
    echo "lupdate failed" >&2
    exit 1
fi
if ! "$lrelease" "$copy" -qm "$work/check.qm" >"$work/lrelease.log" 2>&1; then
    cat "$work/lrelease.log" >&2
    echo "lrelease failed" >&2
    exit 1
fi
cat "$work/lrelease.log"

# "Generated N translation(s) (F finished and U unfinished)", and when some have no text at
# all, "Ignored K untranslated source text(s)".
log="$(cat "$work/lrelease.log")"
if [[ ! $log =~ Generated\ ([0-9]+)\ translation\(s\)\ \(([0-9]+)\ finished\ and\ ([0-9]+)\ unfinished\) ]]; then
    echo "could not read lrelease's summary" >&2
    exit 1
fi
generated="${BASH_REMATCH[1]}" finished="${BASH_REMATCH[2]}" unfinished="${BASH_REMATCH[3]}"
ignored=0
if [[ $log =~ Ignored\ ([0-9]+)\ untranslated ]]; then
    ignored="${BASH_REMATCH[1]}"
fi

if [ "$generated" -eq 0 ] && [ "$ignored" -eq 0 ]; then
    echo "no source text found: is the list of source folders right?" >&2
    exit 1
fi
if [ "$unfinished" -ne 0 ] || [ "$ignored" -ne 0 ]; then
    echo "$(basename "$ts"): $unfinished unfinished and $ignored untranslated of" \
        "$((generated + ignored)) source texts:" >&2
    # Without locations each message's source is the line above its translation.
    grep -B1 -E '<translation( [^>]*)? type="unfinished"|<translation>\s*</translation>' "$copy" \
        | grep -Eo '<source>.*</source>' | sed -E 's|</?source>||g; s/^/  /' >&2
    echo "Translate them (scripts/translations.sh --update refreshes the file first)." >&2
    exit 1
fi
echo "$(basename "$ts"): all $finished source texts translated"

#!/usr/bin/env bash
# Two releases of one source tree, from two folders, at two times, give the
# same bytes: scripts/release runs in the tree itself (its dist/) and again in
# a copy of the tree in a fresh folder elsewhere, built from scratch with Qt
# for Windows from the same cache; every file of the two dist/ folders is
# compared, and a difference is named and shown by diffoscope.
#   reproducible.sh SOURCE_TREE
set -euo pipefail
root=$(cd "$1" && pwd)

"$root/scripts/release" >/dev/null

work=$(mktemp -d /tmp/ringlatch-rebuild.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy=$work/another/folder/ringlatch
mkdir -p "$copy"
# The tree as it is now, committed or not, without build folders or dist/.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$copy" -xf -
# The same commit time (a copy has no history), and the stand-ins for Qt's
# sources from beside the tree itself.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$("$root/scripts/source-date-epoch")
export RINGLATCH_QT_STAND_INS=${RINGLATCH_QT_STAND_INS:-$root/../shared/third_party/qt-6.4.2}
started=$SECONDS
"$copy/scripts/release" >"$work/release.log" 2>&1 || {
    tail -30 "$work/release.log" >&2
    echo "FAIL: the release in another folder failed" >&2
    exit 1
}
echo "the second release took $((SECONDS - started)) s"

status=0
(cd "$root/dist" && find . -type f | LC_ALL=C sort) >"$work/first"
(cd "$copy/dist" && find . -type f | LC_ALL=C sort) >"$work/second"
diff "$work/first" "$work/second" || {
    echo "FAIL: the two releases hold different files" >&2
    status=1
}
while read -r file; do
    if cmp -s "$root/dist/$file" "$copy/dist/$file"; then
        echo "ok - ${file#./} is the same bytes"
    else
        echo "FAIL: ${file#./} differs between the two releases:" >&2
        diffoscope --text - "$root/dist/$file" "$copy/dist/$file" 2>&1 | head -150 >&2 || true
        status=1
    fi
done <"$work/first"
exit $status

#!/usr/bin/env bash
# CMake's emulator for the test suites built for Windows: runs one of them
# under Wine in the rig of wine_rig.sh (Wine 10 from $RINGLATCH_WINE_ROOT, a
# fresh prefix on an Xvfb of its own, COM1 the simulated device
# $RINGLATCH_HOST_SIMDEVICE), and prints its Qt Test log. The libraries it
# loads are the shipped ones, from the program folder SHIPPED_FOLDER (Qt, the
# MinGW run time, the platform and style plugins); only what the program does
# not ship (Qt Test) comes from Qt for Windows, QT_BIN_DIR. The font engine is
# the one the program chooses (see app/window_face.cpp).
#   wine_run.sh QT_BIN_DIR SHIPPED_FOLDER PROGRAM.exe [ARGS...]
set -euo pipefail
qt_bin=$1 shipped=$2 program=$3
shift 3
[ -f "$shipped/Qt6SerialPort.dll" ] || {
    echo "wine_run.sh: no program folder at $shipped (build the target windows_packages)" >&2
    exit 1
}
source "$(dirname "$0")/wine_rig.sh"

work=$(mktemp -d /tmp/ringlatch-wine.XXXXXX)
trap 'wine_rig_stop; rm -rf "$work"' EXIT
wine_share "$(dirname "$program")" "$shipped" "$qt_bin"
wine_rig_start "$work"
start_device "$RINGLATCH_HOST_SIMDEVICE" --answer o --delay 200

export WINEPATH="Z:$shipped;Z:$qt_bin"
# Wine hands WINEQT_* to the program as QT_*: no platform theme of the host,
# the shipped plugins, the program's font engine.
export WINEQT_QPA_PLATFORMTHEME='' WINEQT_PLUGIN_PATH="Z:$shipped"
export WINEQT_QPA_PLATFORM=windows:fontengine=freetype
# Qt Test's log goes to a file: Wine loses the program's own console output
# when it is a pipe.
status=0
WINEDEBUG=-all,+loaddll WINE_PROGRAM_TIMEOUT=240 wine_program "$program" -o "$work/log.txt,txt" "$@" \
    >"$work/wine.log" 2>&1 || status=$?
cat "$work/log.txt" 2>/dev/null || true
if [ "$status" -ne 0 ] && [ ! -s "$work/log.txt" ]; then
    cat "$work/wine.log"
fi
[ "$status" -eq 0 ] || exit "$status"
# Exit 0 is a pass only with the suite's log to show it: a suite that never
# ran, or whose log was lost, has none.
grep -Eq '^Totals: [0-9]+ passed, 0 failed' "$work/log.txt" 2>/dev/null || {
    echo "FAIL: the suite exited 0, but its log has no totals without failures" >&2
    cat "$work/wine.log" >&2
    exit 1
}

# Wine's loaddll trace names every DLL file the suite loaded: each one the
# program folder has must have come from there.
mapfile -t loaded < <(sed -n 's/.*Loaded L"\([^"]*\)".*: native$/\1/p' "$work/wine.log" |
    sed 's|\\\\|/|g; s|^[Zz]:||')
from_shipped=0
for dll in "${loaded[@]}"; do
    shipped_copy=$(cd "$shipped" && find . -type f -iname "$(basename "$dll")" | head -1)
    [ -n "$shipped_copy" ] || continue
    if ! cmp -s "$dll" "$shipped/$shipped_copy"; then
        echo "FAIL: $(basename "$dll") was loaded from $dll, not from the program folder" >&2
        exit 1
    fi
    from_shipped=$((from_shipped + 1))
done
[ "$from_shipped" -gt 0 ] || {
    echo "FAIL: Wine reported no DLL loaded from the program folder" >&2
    exit 1
}
echo "ok - all $from_shipped DLLs the program folder has were loaded from it"

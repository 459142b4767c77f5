#!/usr/bin/env bash
# The window's bold captions as the Windows program draws them under Wine,
# beside the Linux program's window, both on Xvfb at 96 dpi: the Windows
# program from the zip (byte for byte the program folder built) and the Linux
# program of the same sources, each with the number typed into Text1 and the
# focus moved on, so no cursor is drawn. caption_ink.py compares the ink of
# "Broj ", the number and "?". The screenshots stay in OUT_DIR as
# window-wine-captions.png and window-linux-captions.png.
#   caption_ink.sh ZIP PROGRAM_FOLDER LINUX_PROGRAM SIMDEVICE OUT_DIR
# Exits 77 (skipped) without a Linux program to compare with.
set -euo pipefail
zip=$1 folder=$2 linux_program=$3 simdevice=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_rig.sh"

if [ ! -x "$linux_program" ]; then
    echo "SKIP: no Linux build of the program to compare with" >&2
    exit 77
fi

WORK=$(mktemp -d /tmp/ringlatch-wine.XXXXXX)
trap 'wine_rig_stop; rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

wine_share "$(dirname "$zip")"
wine_rig_start "$WORK" || fail "the Wine rig did not start"
unzip -q "$zip" -d "$WORK/unpacked"
diff -r "$folder" "$WORK/unpacked/Ringlatch_1" || fail "the zip does not hold the program folder as built"
echo "ok - the program under test is the shipped one"

# Types the number into Text1 of $WINDOW, moves the focus to "Posalji " and
# takes the window's picture.
shoot() {
    WINDOW=$(main_window)
    sleep 0.5
    click_text1
    xdotool type --delay 30 0641234567
    xdotool key Tab
    sleep 0.5
    import -window "$WINDOW" "$1" || fail "no screenshot of the window"
}

start_device "$simdevice" --answer o
(cd "$WORK/unpacked/Ringlatch_1" && wine_program ./Ringlatch_1.exe) >"$WORK/wine-program.log" 2>&1 &
wait_for 60 has_main_window || fail "the Windows window did not appear: $(cat "$WORK/wine-program.log")"
shoot "$out/window-wine-captions.png"
wine_rig_end_session
wait_for 10 eval '! has_main_window' || fail "the Windows program did not end"
stop_device

start_device "$simdevice" --answer o
QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME='' QT_SCALE_FACTOR=1 LC_ALL=C.UTF-8 \
    "$linux_program" --port "$COM1_LINK" >"$WORK/linux-program.log" 2>&1 &
linux_pid=$!
wait_for 30 has_main_window || fail "the Linux window did not appear: $(cat "$WORK/linux-program.log")"
shoot "$out/window-linux-captions.png"
kill "$linux_pid"
wait "$linux_pid" 2>/dev/null || true

/usr/bin/python3 "$here/caption_ink.py" "$out/window-wine-captions.png" "$out/window-linux-captions.png"

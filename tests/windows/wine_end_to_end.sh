#!/usr/bin/env bash
# The Windows program, end to end under Wine: Ringlatch_1.exe on Xvfb, driven
# by xdotool as a user would, its COM1 a pseudo-terminal whose far end is the
# simulated device. Box texts are read as a Windows user copies them: Ctrl+C
# (Qt's own handler on Windows), then the clipboard.
#
# usage: wine_end_to_end.sh zip|installer PACKAGE SHIPPED_FOLDER SIMDEVICE OUT_DIR
#
# The program folder under test is the one the package gives (unzipped, or
# installed by the installer with /S), every file of it byte for byte the
# shipped one, Qt6SerialPort.dll included. The rig, of which nothing ships:
# Wine 10, COM1 and the modem-line library of wine_rig.sh, which stands in for
# the modem lines a pseudo-terminal lacks and records DTR and RTS as the
# program sets them.
set -euo pipefail

MODE=$1 PACKAGE=$2 SHIPPED=$3 SIMDEVICE=$4 OUT=$5
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/wine_rig.sh"

WORK=$(mktemp -d /tmp/ringlatch-wine.XXXXXX)
trap 'wine_rig_stop; rm -rf "$WORK"' EXIT

fail() {
    {
        echo "FAIL ($MODE): $*"
        echo "--- device log"
        cat "$WORK/device.log" 2>/dev/null || true
        echo "--- modem lines"
        cat "$RINGLATCH_MODEM_LINES_LOG" 2>/dev/null || true
        echo "--- program output"
        cat "$WORK/program.log" 2>/dev/null || true
    } >&2
    import -window root "$OUT/wine-failure-$MODE.png" 2>/dev/null || true
    exit 1
}

# Asks the device what it saw: prints "2400 8N1 nodes open close …".
device_status() {
    local before
    before=$(grep -c '^status ' "$WORK/device.log" || true)
    device status
    # shellcheck disable=SC2016
    wait_for 5 eval '[ "$(grep -c "^status " "$WORK/device.log")" -gt "$before" ]' ||
        fail "the device did not report its status"
    grep '^status ' "$WORK/device.log" | tail -1 | cut -d' ' -f2-
}

# How often the device's node has been opened so far.
node_opens() {
    device_status | sed 's/.* nodes//' | grep -ow open | wc -l
}

# Waits (up to 60 s: Wine may still be starting) until the node has been
# opened more often than $1 times.
wait_for_open() {
    local tries=120
    while ((tries-- > 0)); do
        [ "$(node_opens)" -gt "$1" ] && return 0
        sleep 0.5
    done
    return 1
}

# The device on COM1, answering every request with "o" after 200 ms.
plug_device() {
    start_device "$SIMDEVICE" --answer o --delay 200 || fail "the device did not start"
}

# Since modem_lines_mark the program set DTR on and RTS off, as a device on
# the line expects them.
expect_lines() {
    local set
    set=$(modem_lines_set)
    [ "$set" = "DTR on RTS off" ] || fail "$1: the program set the modem lines to '$set'"
    echo "ok - $1: DTR on, RTS off"
}

# The device saw the program open it, at 2400 8N1, and no box came up.
expect_opened() {
    no_box
    local status
    status=$(device_status)
    [[ $status == "2400 8N1 nodes open"* ]] || fail "$1: the device saw: $status"
    echo "ok - $1: COM1 opened at 2400 8N1 ($status), no box"
}

# Option1 (COM1) in the window: Frame1 at 224,96 px, Option1 at 8,16 in it.
click_com1() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool windowfocus --sync "$WINDOW" mousemove $((X + 224 + 8 + 10)) $((Y + 96 + 16 + 8)) click 1
    sleep 0.3
}

# What Text1 shows, as the user copies it. Under Wine on a loaded machine the
# copy can take longer than a moment to reach the X clipboard: it is waited
# for (an empty field copies nothing, which reads as "").
text1_shown() {
    click_text1
    clear_clipboard
    xdotool key ctrl+a ctrl+c
    local copied tries=20
    while copied=$(xclip -o -selection clipboard 2>/dev/null || true) &&
        [ "$copied" = "(nothing copied)" ] && ((tries-- > 0)); do
        sleep 0.1
    done
    [ "$copied" = "(nothing copied)" ] && copied=
    printf '%s\n' "$copied"
}

# Types a number and presses "Posalji "; prints the box's copy.
send_number() {
    click_text1
    xdotool key ctrl+a BackSpace
    [ -z "$1" ] || xdotool type --delay 30 "$1"
    xdotool key Tab space
    read_box
}

start_program() {
    (cd "$APP_DIR" && wine_program ./Ringlatch_1.exe) >>"$WORK/program.log" 2>&1 &
    wait_for 60 has_main_window || fail "the window did not appear"
    WINDOW=$(main_window)
    sleep 0.5
}

stop_program() {
    wine_rig_end_session
}

# --- The rig
wine_share "$(dirname "$PACKAGE")"
wine_rig_start "$WORK" || fail "the Wine rig did not start"

case $MODE in
zip)
    unzip -q "$PACKAGE" -d "$WORK/unpacked"
    APP_DIR=$WORK/unpacked/Ringlatch_1
    ;;
installer)
    # For all users, as an administrator installs it for the technicians.
    timeout 120 wine "$PACKAGE" /S /ALLUSERS >"$WORK/setup.log" 2>&1 || fail "the installer failed"
    timeout 60 wineserver -w || true
    APP_DIR=$WINEPREFIX/drive_c/Program\ Files/Ringlatch
    ;;
*)
    fail "unknown mode $MODE"
    ;;
esac
shipped_files=0
while read -r file; do
    cmp -s "$SHIPPED/$file" "$APP_DIR/$file" || fail "$file under test is not the shipped one"
    shipped_files=$((shipped_files + 1))
done < <(cd "$SHIPPED" && find . -type f | sort)
[ -f "$APP_DIR/Qt6SerialPort.dll" ] || fail "no Qt6SerialPort.dll under test"
echo "ok - $MODE: all $shipped_files files under test are the shipped ones, Qt6SerialPort.dll included"

# --- COM1 missing at start-up, then the device appears and COM1 is clicked.
start_program
copied=$(read_box)
expect_box "COM1 missing at start-up" "$copied" "Greska na portu COM1"
reason=$(tr -d '\r' <<<"$copied" | grep -A1 -xF "Greska na portu COM1" | tail -1)
[ -n "$reason" ] && [ "${reason:0:3}" != "---" ] || fail "the port box gives no reason: $copied"
echo "ok - Windows' reason: \"$reason\""
[ -n "$(main_window)" ] || fail "the program ended after the port box"
plug_device
modem_lines_mark
click_com1
expect_opened "clicking COM1"
expect_lines "clicking COM1"
stop_program
stop_device

# --- Start-up with the device there.
: >"$WORK/device.log"
plug_device
modem_lines_mark
start_program
expect_opened "start-up"
expect_lines "start-up"
import -window "$WINDOW" "$OUT/window-wine-$MODE.png" 2>/dev/null || true

# Clicking COM1 while it is open reopens it; the driver drops the lines at the
# close, and the program sets them again.
modem_lines_mark
click_com1
expect_opened "COM1 reopened"
tail -n +$((MODEM_LINES_SEEN + 1)) "$RINGLATCH_MODEM_LINES_LOG" | grep -qx closed ||
    fail "clicking COM1 did not close the port"
expect_lines "COM1 reopened"

forget_received
copied=$(send_number 0641234567)
expect_box "send" "$copied" "Podaci uspesno upisani u eprom uredjaja!"
expect_box "send, box title" "$copied" "Ringlatch_1"
[ "$(device_received)" = "d0641234567" ] || fail "device received '$(device_received)'"
[ "$(device_settings)" = "2400 8N1" ] || fail "line settings were '$(device_settings)'"
echo "ok - device received d0641234567 at 2400 8N1"

# No answer, a wrong answer, a late answer: each is a failure.
while read -r answer delay what; do
    [ "$answer" = "-" ] && answer=""
    device "answer $answer $delay"
    forget_received
    copied=$(send_number 0641234567)
    expect_box "$what" "$copied" "Slanje podataka nije uspelo"
    [ "$(device_received)" = "d0641234567" ] || fail "$what: device received '$(device_received)'"
done <<'EOF'
- 0 no answer
ok 0 answer "ok"
O 0 answer "O"
o 1500 answer after 1500 ms
EOF
# The late "o" is still unread: a read-out takes it, then the device answers again.
sleep 1
device "answer o 200"
click_text1
xdotool key Tab Tab space
no_box
[ "$(text1_shown)" = "o" ] || fail "the late answer was not kept for the read-out"
echo "ok - the late answer came with the next read-out"

# "Iscitaj" shows the device's text; bytes 0x80-0xFF are Latin-1. That is no
# number: Send says so and sends nothing.
high=""
for code in $(seq 128 255); do high+=$(printf '\\x%02x' "$code"); done
device "send Dobar dan, ovde relej 42"
wait_for 5 grep -q '^sent Dobar' "$WORK/device.log" || fail "device did not send"
sleep 0.5
click_text1
xdotool key Tab Tab space
no_box
shown=$(text1_shown)
[ "$shown" = "Dobar dan, ovde relej 42" ] || fail "Text1 shows '$shown' after the read-out"
echo "ok - read-out: Text1 shows the device's text"
device "send $high"
sleep 1
click_text1
xdotool key Tab Tab space
no_box
shown=$(text1_shown)
expected=$(python3 -c 'print(bytes(range(0xA0, 0x100)).decode("latin-1"), end="")')
[[ $shown == *"$expected" ]] || fail "the read-out of 0x80-0xFF shows '$shown'"
forget_received
click_text1
xdotool key Tab space
copied=$(read_box)
expect_box "send the read-out" "$copied" \
    "Broj sme da sadrzi samo stampajuce ASCII znakove (od razmaka do ~); znak U+0080 nije dozvoljen"
no_box
[ -z "$(device_received)" ] || fail "the read-out of 0x80-0xFF was sent: '$(device_received)'"
echo "ok - 0x80-0xFF read out as Latin-1; Send refuses it and sends nothing"

# COM2 is refused and COM1 reopened.
click_text1
xdotool key Tab Tab Tab Down
copied=$(read_box)
expect_box "COM2" "$copied" "Nepostoji COM2"
no_box
forget_received
copied=$(send_number 123)
expect_box "send after COM2" "$copied" "Podaci uspesno upisani u eprom uredjaja!"
[ "$(device_received)" = "d123" ] || fail "after COM2 the device received '$(device_received)'"
echo "ok - COM1 reopened after COM2"

check_about "$OUT/box-wine-$MODE.png"
check_unplugged COM1
[ -n "$(main_window)" ] || fail "the program is not running any more"
stop_program
stop_device

# The command line of the same Ringlatch_1.exe, its output to a pipe: what a
# script sees on Windows.
if [ "$MODE" = zip ]; then
    : >"$WORK/device.log"
    plug_device
    cli() {
        local status=0
        (cd "$APP_DIR" && WINE_PROGRAM_TIMEOUT=60 wine_program ./Ringlatch_1.exe "$@") \
            >"$WORK/cli.out" 2>"$WORK/cli.err" || status=$?
        tr -d '\r' <"$WORK/cli.out"
        echo "exit $status"
    }
    out=$(cli --version)
    [ "$out" = "Ringlatch $RINGLATCH_VERSION"$'\nexit 0' ] || fail "--version gave: $out"
    forget_received
    modem_lines_mark
    out=$(cli --port COM1 --store 0641234567)
    [ "$out" = $'Podaci uspesno upisani u eprom uredjaja!\nexit 0' ] || fail "--store gave: $out"
    [ "$(device_received)" = "d0641234567" ] || fail "--store: device received '$(device_received)'"
    # Qt Serial Port puts back the port's own settings as it closes it, so
    # what counts is the lines while the request went out.
    [ "$(modem_lines_sent)" = "DTR on RTS off" ] ||
        fail "--store: the request went out with $(modem_lines_sent)"
    echo "ok - --store: the request went out with DTR on, RTS off"
    device "answer ok 0"
    out=$(cli --store 0641234567)
    [ "$out" = $'Slanje podataka nije uspelo\nexit 1' ] || fail "--store, wrong answer, gave: $out"
    out=$(cli --store 123456789012345678901)
    [ "$(tail -1 <<<"$out")" = "exit 64" ] || fail "--store, 21 characters, gave: $out"
    out=$(cli --port COM7 --store 1)
    [ "$(tail -1 <<<"$out")" = "exit 2" ] || fail "--store on a missing port gave: $out"
    # A missing port is answered with the ports Windows lists (Wine lists the
    # prefix's COM1, the rig's device) and how to choose one.
    tr -d '\r' <"$WORK/cli.err" >"$WORK/cli.err.txt"
    [ "$(sed -n 1,2p "$WORK/cli.err.txt")" = $'Greska na portu COM1\nCOM7: File not found.' ] ||
        fail "--store on COM7, standard error: $(cat "$WORK/cli.err.txt")"
    grep -Eqx 'Pronadjeni portovi: (.*, )?COM1(, .*)?' "$WORK/cli.err.txt" ||
        fail "--store on COM7 does not list COM1: $(cat "$WORK/cli.err.txt")"
    grep -qx 'Drugi port se bira ovako: Ringlatch_1.exe --port COM1' "$WORK/cli.err.txt" ||
        fail "--store on COM7 does not name COM1 for --port: $(cat "$WORK/cli.err.txt")"
    echo "ok - --store on a missing port lists the system's ports and how to choose COM1"
    # Every byte 0x00-0x7F (NUL, CR and LF among them), then Latin-1 text:
    # standard output gets them unchanged, no CR added before an LF.
    low=""
    for code in $(seq 0 127); do low+=$(printf '\\x%02x' "$code"); done
    opens=$(node_opens)
    (cd "$APP_DIR" && WINE_PROGRAM_TIMEOUT=60 wine_program ./Ringlatch_1.exe --read-out --listen 4000) \
        >"$WORK/read-out.bin" 2>"$WORK/cli.err" &
    reader=$!
    # Sent once the program has the port open, however long Wine takes.
    wait_for_open "$opens" || fail "--read-out never opened COM1: $(cat "$WORK/cli.err")"
    device "send $low"
    device "send Dobar dan \\xe9\\xfc"
    wait "$reader" || fail "--read-out failed: $(cat "$WORK/cli.err")"
    expected=$(python3 -c 'print((bytes(range(128)) + b"Dobar dan \xe9\xfc").hex(), end="")')
    [ "$(od -An -v -tx1 "$WORK/read-out.bin" | tr -d ' \n')" = "$expected" ] ||
        fail "--read-out wrote: $(od -An -v -tx1 "$WORK/read-out.bin")"
    echo "ok - command line under Wine: --version, --store (0, 1, 64, 2), --read-out byte for byte"
fi
echo "PASS ($MODE)"

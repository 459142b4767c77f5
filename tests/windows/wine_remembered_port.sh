#!/usr/bin/env bash
# The adapter remembered as COM1, under Wine, as a Windows user with a
# built-in COM1 and a USB adapter on COM4 meets it:
#   - `--remember-port COM4` says what it kept and keeps it in the user's
#     registry, HKCU\Software\Korvane\Ringlatch_1 (read back with reg query),
#     and --list-ports marks COM4 as COM1;
#   - a start without --port then stores through COM4, whether COM1 has a
#     device on it or is mapped to nothing;
#   - the window started while COM4 is away says so, waits without looking,
#     and opens COM4 by itself once Windows tells that a device arrived
#     (device_change.exe sends WM_DEVICECHANGE, as Windows does when an
#     adapter is plugged in); Send then reaches the device on COM4;
#   - `--forget-port` removes it again, and a start without --port goes back
#     to COM1.
# Two simulated devices tell the ports apart: the adapter on COM4 (the rig's
# device, $WORK/device.log) and a device of its own on COM1
# ($WORK/com1-device.log), started and ended between runs. Both answer every
# request with "o".
#
# The program runs from the zip as a user gets it, first checked to be byte
# for byte the program folder that was built.
#
# usage: wine_remembered_port.sh ZIP PROGRAM_FOLDER SIMDEVICE DEVICE_CHANGE_EXE
set -euo pipefail

ZIP=$1 SHIPPED=$2 SIMDEVICE=$3 DEVICE_CHANGE=$4
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/wine_rig.sh"

WORK=$(mktemp -d /tmp/ringlatch-wine.XXXXXX)
COM1_DEVICE_PID=
trap 'com1_device_off; wine_rig_stop; rm -rf "$WORK"' EXIT

KEY='HKCU\Software\Korvane\Ringlatch_1'
STORED='Podaci uspesno upisani u eprom uredjaja!'
NOT_STORED='Slanje podataka nije uspelo'

fail() {
    {
        echo "FAIL: $*"
        echo "--- the adapter on COM4"
        cat "$WORK/device.log" 2>/dev/null || true
        echo "--- the device on COM1"
        cat "$WORK/com1-device.log" 2>/dev/null || true
        echo "--- the program's standard error"
        tr -d '\r' <"$WORK/cli.err" 2>/dev/null || true
    } >&2
    exit 1
}

# Ringlatch_1.exe from the unpacked zip with ARGS, its output to files as a
# script's would be: prints its standard output, then "exit N".
cli() {
    local status=0
    (cd "$APP_DIR" && WINE_PROGRAM_TIMEOUT=60 wine_program ./Ringlatch_1.exe "$@") \
        >"$WORK/cli.out" 2>"$WORK/cli.err" || status=$?
    tr -d '\r' <"$WORK/cli.out"
    echo "exit $status"
}

# What `reg query` prints for the program's key and everything under it; a
# key that is not there is printed as reg's complaint.
settings_shown() {
    wine reg query "$KEY" /s 2>&1 | tr -d '\r' || true
}

# The data of a REG_SZ value named $1 in what settings_shown printed ($2).
setting() {
    sed -En "s/^[[:space:]]+$1[[:space:]]+REG_SZ[[:space:]]+//p" <<<"$2"
}

# The device on COM1, a pseudo-terminal of its own; "off" leaves COM1 mapped
# to a path with nothing at it.
com1_device_on() {
    "$SIMDEVICE" --link "$COM1_LINK" --answer o --delay 200 </dev/null \
        >>"$WORK/com1-device.log" 2>&1 &
    COM1_DEVICE_PID=$!
    wait_for 10 test -L "$COM1_LINK" || fail "the device on COM1 did not start"
}
com1_device_off() {
    [ -n "$COM1_DEVICE_PID" ] || return 0
    kill "$COM1_DEVICE_PID" 2>/dev/null || true
    wait "$COM1_DEVICE_PID" 2>/dev/null || true
    COM1_DEVICE_PID=
    rm -f "$COM1_LINK"
}
com1_device() {
    com1_device_off
    [ "$1" = off ] || com1_device_on
}

# What each device received since mark_received.
COM1_SEEN=0
mark_received() {
    forget_received
    COM1_SEEN=$(wc -l <"$WORK/com1-device.log")
}
com4_received() {
    device_received
}
com1_received() {
    tail -n +$((COM1_SEEN + 1)) "$WORK/com1-device.log" | awk '/^received /{printf "%s", $2}'
}

# --list-ports marks the port that is COM1 now ($1) with "*", and no other.
expect_marked() {
    local out marked
    out=$(cli --list-ports)
    [ "$(tail -1 <<<"$out")" = "exit 0" ] || fail "--list-ports gave: $out"
    marked=$(awk -F'\t' '$NF == "*" { print $1 }' <<<"$out")
    [ "$marked" = "$1" ] || fail "--list-ports marks '$marked', not $1: $out"
    echo "ok - --list-ports marks $1 as COM1: $(grep -F "$1"$'\t' <<<"$out")"
}

# --store NUMBER without --port, with the device on COM1 on or off; the
# request must reach the port named (COM1 or COM4) and only that one.
#   expect_store_reaches COM1|COM4 on|off NUMBER
expect_store_reaches() {
    local port=$1 state=$2 number=$3 out
    com1_device "$state"
    mark_received
    out=$(cli --store "$number")
    [ "$out" = "$STORED"$'\nexit 0' ] || fail "--store with COM1 $state gave: $out"
    case $port in
    COM4)
        [ "$(com4_received)" = "d$number" ] ||
            fail "COM1 $state: COM4 received '$(com4_received)', not d$number"
        [ -z "$(com1_received)" ] || fail "COM1 $state: COM1 received '$(com1_received)'"
        ;;
    COM1)
        [ "$(com1_received)" = "d$number" ] ||
            fail "COM1 $state: COM1 received '$(com1_received)', not d$number"
        [ -z "$(com4_received)" ] || fail "COM1 $state: COM4 received '$(com4_received)'"
        ;;
    esac
    echo "ok - --store $number without --port, device on COM1 $state: stored through $port, exit 0"
}

# --- The rig: COM1 and COM4 mapped to pseudo-terminal paths of the test's own.
wine_rig_start "$WORK" COM4 || fail "the Wine rig did not start"
unzip -q "$ZIP" -d "$WORK/unpacked"
APP_DIR=$WORK/unpacked/Ringlatch_1
diff -r "$SHIPPED" "$APP_DIR" >&2 || fail "the zip does not hold the program folder as built"
: >"$WORK/com1-device.log"
DEVICE_LINK=$(port_link COM4)
start_device "$SIMDEVICE" --answer o --delay 200 || fail "the adapter on COM4 did not start"

# --- Nothing remembered in a fresh prefix: a start without --port is COM1.
shown=$(settings_shown)
[ -z "$(setting device "$shown")" ] || fail "a fresh prefix already keeps a port: $shown"
expect_store_reaches COM1 on 111
expect_marked COM1

# --- --remember-port COM4: what it saved, and the key as reg query reads it.
out=$(cli --remember-port COM4)
saved=$(sed -n 1p <<<"$out")
[ "$(sed -n 2p <<<"$out")" = "exit 0" ] || fail "--remember-port COM4 gave: $out"
[[ $saved =~ ^"Zapamceno: COM1 je COM4"( \(.*\))?$ ]] || fail "--remember-port COM4 said: $saved"
[ ! -s "$WORK/cli.err" ] || fail "--remember-port COM4 wrote to standard error"
echo "ok - --remember-port COM4, exit 0: $saved"
shown=$(settings_shown)
echo "reg query \"$KEY\" /s:"
sed 's/^/    /' <<<"$shown"
[ "$(setting device "$shown")" = COM4 ] || fail "the key does not keep device COM4: $shown"
# What it said it saved is what the key holds: the description Windows lists
# for COM4, if any, in the parentheses.
description=$(setting description "$shown")
if [ -n "$description" ]; then
    [[ $saved == "Zapamceno: COM1 je COM4 ($description"* ]] ||
        fail "the line says '$saved', the key holds the description '$description'"
else
    [ "$saved" = "Zapamceno: COM1 je COM4" ] ||
        fail "the line says '$saved', the key holds no description"
fi
echo "ok - $KEY keeps device COM4, as the program said"
expect_marked COM4

# --- A start without --port stores through COM4, whatever is on COM1.
expect_store_reaches COM4 on 222
expect_store_reaches COM4 off 333

# --- The window with COM4 away at start: the box says so, and the window
# waits for a device to arrive, without looking meanwhile (the watch's log
# names each look); told that one did, it opens COM4 by itself.
com1_device on
stop_device
cp "$DEVICE_CHANGE" "$WORK/device_change.exe"
# Wine passes no QT_ variable of the host on to a program: the watch's log is
# asked for in the user's environment of the prefix, which it does pass.
for value in QT_LOGGING_RULES=ringlatch.watch.debug=true QT_FORCE_STDERR_LOGGING=1; do
    wine reg add 'HKCU\Environment' /v "${value%%=*}" /t REG_SZ /d "${value#*=}" /f \
        >/dev/null 2>&1 || fail "cannot set ${value%%=*} for the window"
done
(cd "$APP_DIR" && wine_program ./Ringlatch_1.exe) >"$WORK/window.log" 2>&1 &
wait_for 60 has_main_window || fail "the window did not appear"
WINDOW=$(main_window)
copied=$(read_box)
reason=$(tr -d '\r' <<<"$copied" | grep -A1 -xF "Greska na portu COM1" | tail -1)
[[ $reason == "COM4: "?* ]] || fail "the window's box with COM4 away: $copied"
echo "ok - window, COM4 away at start: \"Greska na portu COM1\", \"$reason\""
start_device "$SIMDEVICE" --answer o --delay 200 || fail "the adapter on COM4 did not come back"
forget_received
sleep 3
looks=$(grep -c "look:" "$WORK/window.log" || true)
[ "$looks" = 0 ] || fail "the window looked for COM4 $looks times with no device arriving: $(cat "$WORK/window.log")"
echo "ok - window waiting for COM4: no look in 3 s with no device arriving"
(cd "$WORK" && wine_program ./device_change.exe) || fail "WM_DEVICECHANGE could not be sent"
wait_for 10 grep -q "look: opened" "$WORK/window.log" ||
    fail "the window did not open COM4 after WM_DEVICECHANGE: $(tr -d '\r' <"$WORK/window.log")"
echo "ok - WM_DEVICECHANGE: the window opened COM4 by itself; $(grep -c "look:" "$WORK/window.log") look(s): $(grep "look:" "$WORK/window.log" | tr -d '\r' | tr '\n' ' ')"
no_box
mark_received
click_text1
xdotool type --delay 30 666
xdotool key Tab space
copied=$(read_box)
tr -d '\r' <<<"$copied" | grep -qxF "$STORED" || fail "Send after COM4 came back: $copied"
[ "$(com4_received)" = d666 ] || fail "Send after COM4 came back: COM4 received '$(com4_received)'"
[ -z "$(com1_received)" ] || fail "Send after COM4 came back: COM1 received '$(com1_received)'"
echo "ok - Send with no click: d666 reached COM4, nothing COM1"
wine_rig_end_session
wine reg delete 'HKCU\Environment' /v QT_LOGGING_RULES /f >/dev/null 2>&1 || true
wine reg delete 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /f >/dev/null 2>&1 || true

# --- --forget-port: the value is gone, and COM1 is COM1 again.
out=$(cli --forget-port)
[ "$out" = $'Zaboravljen je zapamceni port; COM1 je COM1\nexit 0' ] ||
    fail "--forget-port gave: $out"
shown=$(settings_shown)
echo "reg query \"$KEY\" /s after --forget-port:"
sed 's/^/    /' <<<"$shown"
! grep -Eq '^[[:space:]]+device[[:space:]]' <<<"$shown" ||
    fail "--forget-port left the device value: $shown"
echo "ok - --forget-port, exit 0: the device value is gone"
expect_marked COM1

expect_store_reaches COM1 on 444
# With nothing on COM1 the program fails on COM1, named in the reason (Wine
# gives "Invalid function." for a mapped port with nothing at its path), and
# COM4 hears nothing.
com1_device off
mark_received
out=$(cli --store 555)
[ "$out" = "$NOT_STORED"$'\nexit 2' ] || fail "--store with nothing on COM1 gave: $out"
tr -d '\r' <"$WORK/cli.err" >"$WORK/cli.err.txt"
if [ "$(sed -n 1p "$WORK/cli.err.txt")" != "Greska na portu COM1" ] ||
    [[ "$(sed -n 2p "$WORK/cli.err.txt")" != "COM1: "?* ]]; then
    fail "--store with nothing on COM1, standard error: $(cat "$WORK/cli.err.txt")"
fi
[ -z "$(com4_received)" ] || fail "after --forget-port COM4 received '$(com4_received)'"
echo "ok - --store without --port, nothing on COM1: exit 2, \"$(sed -n 2p "$WORK/cli.err.txt")\"," \
    "COM4 untouched"
echo "PASS"

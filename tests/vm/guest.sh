#!/usr/bin/env bash
# The scenarios on the kernel's own serial drivers, run inside the virtual
# machine (as root, on the host's root under an overlay): the command line and
# the window on the 16550 UART (/dev/ttyS0) and on QEMU's FTDI USB adapter
# (/dev/ttyUSB0), with the relay device on the host (line_device.py) commanded
# over /dev/ttyS2. What the driver reports is read back while the program holds
# the port: the termios with a second open (root ignores TIOCEXCL), the modem
# lines from the 8250 driver's own table, since any open raises them itself.
# udev runs as on a desktop, so that the port list has the adapter's USB IDs,
# and the adapter is chosen in the window, remembered, found again under
# another name and reopened by itself after a replug.
#
# usage: guest.sh RINGLATCH COM1_DEVICE
# Each check prints "ok - ..." or "not ok - ..." with what was seen; the number
# of failed checks goes to the host as the result.
set -uo pipefail

PROGRAM=$1 COM1=$2
UART=/dev/ttyS0 USB=/dev/ttyUSB0 USB1=/dev/ttyUSB1
WORK=$(mktemp -d)
FAILED=0
# The program keeps the adapter it remembers here, never in the host's own
# settings, which the guest sees underneath its overlay.
export XDG_CONFIG_HOME=$WORK/config
SETTINGS=$XDG_CONFIG_HOME/Korvane/Ringlatch_1.conf

source "$(dirname "$0")/../end_to_end/driver.sh"

# Starting a process costs the emulated machine about a tenth of a second, so
# what runs often here is done with the shell's own builtins: a sleep is a
# read that times out on a FIFO nobody writes to.
mkfifo "$WORK/never"
exec 6<>"$WORK/never"
snooze() { read -r -t "$1" <&6; }
wait_for() {
    local limit=$1 tries
    shift
    tries=$((limit * 10))
    while ((tries-- > 0)); do
        "$@" >/dev/null 2>&1 && return 0
        snooze 0.1
    done
    return 1
}

# The relay device's control line.
stty -F /dev/ttyS2 115200 raw -echo clocal
exec 5<>/dev/ttyS2
REPLY_LINE=
ctl() {
    printf '%s\n' "$*" >&5
    if ! IFS= read -r -t 30 REPLY_LINE <&5; then
        echo "FATAL: the device on the host did not answer: $*"
        exit 1
    fi
    REPLY_LINE=${REPLY_LINE%$'\r'}
    [[ $REPLY_LINE == ok* ]] || fatal "the device on the host refused '$*': $REPLY_LINE"
}

PIDS=()
finish() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    ctl result "$1"
    exit "$1"
}
fatal() {
    echo "not ok - $*"
    for log in "$WORK"/*.err "$WORK"/window-*.log; do
        [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
    done
    finish 1
}
fail() { fatal "$@"; } # driver.sh's name for it
pass() { echo "ok - $*"; }
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else echo "not ok - $what"; FAILED=$((FAILED + 1)); fi
}
equals() { [ "$1" = "$2" ] || { echo "    seen:     $(printf %q "$1")"; echo "    expected: $(printf %q "$2")"; return 1; }; }

hex() { od -An -v -tx1 | tr -d ' \n'; }
text_hex() {
    local text=$1 out="" c i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        printf -v c '%02x' "'$c"
        out+=$c
    done
    echo "$out"
}
ALL_BYTES=$(for ((i = 0; i < 256; i++)); do printf '%02x' "$i"; done)

# Everything the device received on a line since the last look, in hex.
received() {
    ctl received "$1"
    echo "${REPLY_LINE#ok }"
}

now_ms() {
    local t=${EPOCHREALTIME/./}
    echo $((t / 1000))
}

holds() { # PID DEVICE: the program has DEVICE itself open (not only its lock file)
    local fd
    for fd in /proc/"$1"/fd/*; do
        [[ $fd -ef $2 ]] && return 0
    done
    return 1
}
running() { kill -0 "$1" 2>/dev/null; }
# Waits up to $2 seconds for process $1 to end and sets CODE to its exit code.
CODE=
ended() {
    wait_for "$2" eval "! running $1" || fatal "pid $1 did not end within $2 s"
    wait "$1"
    CODE=$?
}

# The UART's row in /proc/tty/driver/serial, which ends in the modem lines
# that are on, the outputs (RTS, DTR) and the inputs (CTS, DSR, CD, RI).
uart_row() {
    local number fields
    while read -r number fields; do
        [ "$number" = "0:" ] && echo "$fields"
    done </proc/tty/driver/serial
}
# The outputs alone: "DTR", "RTS|DTR", "RTS" or "none".
uart_lines() {
    local row flags=""
    row=$(uart_row)
    [[ "|${row##* }|" == *"|RTS|"* ]] && flags=RTS
    [[ "|${row##* }|" == *"|DTR|"* ]] && flags=${flags:+$flags|}DTR
    echo "${flags:-none}"
}
# The line settings as the driver holds them, through a second open: only
# after the modem lines have been read.
LINE_FLAGS=(cs8 -parenb -cstopb -crtscts -ixon -ixoff -icanon -isig -iexten -echo -opost
            -icrnl -inlcr -igncr -istrip clocal cread)
termios_of() {
    local all seen=() flag
    all=$(stty -F "$1" -a) || return 1
    all=" ${all//[$'\n';]/ } "
    [[ $all =~ (speed [0-9]+ baud) ]] && seen+=("${BASH_REMATCH[1]}") || seen+=("(no speed)")
    for flag in "${LINE_FLAGS[@]}"; do
        [[ $all == *" $flag "* ]] && seen+=("$flag") || seen+=("(not $flag)")
    done
    echo "${seen[*]}"
}
EXPECTED_TERMIOS="speed 2400 baud ${LINE_FLAGS[*]}"

# While the program holds the UART: DTR on, RTS off, 2400 8N1 raw, no flow control.
check_line_state() {
    local when=$1 lines termios tries=5
    # The lines are set right after the open; a store is over in about a second.
    while lines=$(uart_lines) && [ "$lines" != DTR ] && ((tries-- > 0)); do snooze 0.1; done
    check "$when: modem lines '$lines' (DTR on, RTS off; the driver's row: $(uart_row))" \
        equals "$lines" DTR
    termios=$(termios_of "$UART")
    check "$when: termios '$termios'" equals "$termios" "$EXPECTED_TERMIOS"
}

UART_PORT=()
[ "$COM1" = "$UART" ] || UART_PORT=(--port "$UART")

echo "# guest: $(uname -r), $(grep -c '^processor' /proc/cpuinfo) CPU, program $PROGRAM"

# udev, as a desktop runs it: without it Qt's port list has no descriptions,
# no USB IDs and no /dev/serial/by-id links. systemd's tools do nothing in a
# chroot unless told to.
export SYSTEMD_IGNORE_CHROOT=1
started=$(now_ms)
/lib/systemd/systemd-udevd --daemon >"$WORK/udevd.err" 2>&1 ||
    fatal "systemd-udevd did not start: $(cat "$WORK/udevd.err")"
udevadm trigger --action=add && udevadm settle --timeout=60 || fatal "udev did not settle"
echo "# udev is up after $(($(now_ms) - started)) ms"
ctl received com1

# --- The command line on the UART ---

# Acknowledged, with the line read back while the program waits for the answer.
ctl answer com1 o 900
"$PROGRAM" "${UART_PORT[@]}" --store 0641234567 >"$WORK/store.out" 2>"$WORK/store.err" &
pid=$!
wait_for 5 holds "$pid" "$UART" || fatal "--store did not open $UART"
check_line_state "UART, --store"
ended "$pid" 10
check "UART, --store acknowledged: exit $CODE" equals "$CODE" 0
check "UART, --store acknowledged: '$(cat "$WORK/store.out")'" \
    equals "$(cat "$WORK/store.out")" "Podaci uspesno upisani u eprom uredjaja!"
check "UART, --store: the device received d0641234567" \
    equals "$(received com1)" "$(text_hex d0641234567)"

# Not acknowledged: a silent device, and one that answers something else.
for answer in - n; do
    ctl answer com1 "$answer" 100
    "$PROGRAM" "${UART_PORT[@]}" --store 123 >"$WORK/store.out" 2>"$WORK/store.err"
    CODE=$?
    check "UART, --store, device answering '$answer': exit $CODE, '$(cat "$WORK/store.out")'" \
        equals "$CODE $(cat "$WORK/store.out")" "1 Slanje podataka nije uspelo"
    check "UART, --store, device answering '$answer': the device received d123" \
        equals "$(received com1)" "$(text_hex d123)"
done

# A read-out of every byte value, with the line read back while it listens.
"$PROGRAM" "${UART_PORT[@]}" --read-out --listen 5000 >"$WORK/readout.out" 2>"$WORK/readout.err" &
pid=$!
wait_for 5 holds "$pid" "$UART" || fatal "--read-out did not open $UART"
check_line_state "UART, --read-out"
ctl send com1 "$ALL_BYTES"
ended "$pid" 10
check "UART, --read-out of 0x00-0xFF: exit $CODE, byte for byte" \
    equals "$CODE $(hex <"$WORK/readout.out")" "0 $ALL_BYTES"

# --- The window on the UART ---

start_xvfb "$WORK" || fatal "Xvfb did not start"
PIDS+=("$XVFB_PID")
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= QT_SCALE_FACTOR=1 LC_ALL=C.UTF-8

# Starts the window with these arguments and sets APP and WINDOW. Each
# window keeps a log of its own, all checked at the end.
WINDOWS_STARTED=0
start_window() {
    local started
    started=$(now_ms)
    WINDOWS_STARTED=$((WINDOWS_STARTED + 1))
    "$PROGRAM" "$@" >"$WORK/window-$WINDOWS_STARTED.log" 2>&1 &
    APP=$!
    PIDS+=("$APP")
    wait_for 60 xdotool search --onlyvisible --name '^Ringlatch v1 :: Korvane ::$' ||
        fatal "the window did not appear"
    WINDOW=$(xdotool search --onlyvisible --name '^Ringlatch v1 :: Korvane ::$' | head -1)
    echo "# the window is up after $(($(now_ms) - started)) ms"
}
stop_window() {
    kill "$APP" 2>/dev/null
    wait "$APP" 2>/dev/null
}
# Option1 (COM1) lies at 120,240 twips in Frame1, at 3360,1440 twips.
click_option1() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool windowfocus --sync "$WINDOW" mousemove $((X + 224 + 8 + 10)) $((Y + 96 + 16 + 8)) click 1
    snooze 0.5
}
send_number() { # types the number into Text1 (when given) and presses Posalji
    click_text1
    if [ -n "${1:-}" ]; then
        xdotool key ctrl+a BackSpace
        xdotool type --delay 30 "$1"
    fi
    xdotool key Tab space
}
# A copied box is its title, its text and its buttons, each section between
# rules of dashes. These print the text's lines (empty ones left out) and the
# buttons' captions.
box_text() { tr -d '\r' <<<"$1" | awk '/^-+$/ { rules++; next } rules == 2 && $0 != ""'; }
box_buttons() { tr -d '\r' <<<"$1" | awk '/^-+$/ { rules++; next } rules == 3' | sed 's/ *$//'; }
box_says() { # what, the box's copied text, the lines it must hold
    local what=$1 text want
    text=$(box_text "$2")
    shift 2
    want=$(printf '%s\n' "$@")
    check "$what: box '${text//$'\n'/|}'" equals "$text" "$want"
}

start_window "${UART_PORT[@]}"
no_box
pass "UART window: no box at start-up"
check_line_state "UART window, start-up"

ctl answer com1 o 200
ctl received com1
send_number 0641234567
box_says "UART window, Send acknowledged" "$(read_box)" "Podaci uspesno upisani u eprom uredjaja!"
check "UART window, Send: the device received d0641234567" \
    equals "$(received com1)" "$(text_hex d0641234567)"

ctl answer com1 - 0
send_number
box_says "UART window, Send not acknowledged" "$(read_box)" "Slanje podataka nije uspelo"
ctl received com1

# Every byte value read out into Text1; that is no number, so Send says why
# and puts nothing on the line.
ctl send com1 "$ALL_BYTES"
snooze 2
click_text1
xdotool key Tab Tab space
no_box
ctl answer com1 o 200
send_number
box_says "UART window, read-out of 0x00-0xFF, Send" "$(read_box)" \
    "Broj sme da sadrzi samo stampajuce ASCII znakove (od razmaka do ~); znak U+0000 nije dozvoljen"
check "UART window, read-out of 0x00-0xFF, Send: nothing reached the device" \
    equals "$(received com1)" ""

# The second open of check_line_state raised RTS again: a reopen must drop it.
echo "# before the reopen: modem lines '$(uart_lines)'"
click_option1
no_box
check_line_state "UART window, after a COM1 reopen"
ctl answer com1 o 200
send_number 0641234567
box_says "UART window, Send after the reopen" "$(read_box)" "Podaci uspesno upisani u eprom uredjaja!"
ctl received com1
stop_window

# --- The USB adapter ---

# Plugs the adapter in and waits for it to appear as the device given
# ($USB where none is) and for udev to have described it.
plug_usb() {
    local node=${1:-$USB}
    ctl plug usb
    wait_for 20 test -c "$node" || fatal "$node did not appear after plugging the adapter in"
    udevadm settle --timeout=20
    snooze 0.5
}
gone="$USB: uredjaj je iskljucen"

plug_usb
ctl answer usb o 200
"$PROGRAM" --port "$USB" --store 0641234567 >"$WORK/store.out" 2>"$WORK/store.err"
CODE=$?
check "USB, --store acknowledged: exit $CODE, '$(cat "$WORK/store.out")'" \
    equals "$CODE $(cat "$WORK/store.out")" "0 Podaci uspesno upisani u eprom uredjaja!"
check "USB, --store: the device received d0641234567" \
    equals "$(received usb)" "$(text_hex d0641234567)"

# Pulled 200 ms into the wait for the answer.
ctl pull-on-request 200
started=$(now_ms)
"$PROGRAM" --port "$USB" --store 0641234567 >"$WORK/store.out" 2>"$WORK/store.err"
CODE=$?
took=$(($(now_ms) - started))
check "USB pulled during the wait: exit $CODE after $took ms" eval '[ "$CODE" = 2 ] && ((took < 2500))'
check "USB pulled during the wait: standard error '$(tr '\n' '|' <"$WORK/store.err")'" \
    equals "$(cat "$WORK/store.err")" "Greska na portu COM1
$gone"
check "USB pulled during the wait: standard output '$(cat "$WORK/store.out")'" \
    equals "$(cat "$WORK/store.out")" "Slanje podataka nije uspelo"

# Pulled just before the request goes out, before the program could see it
# go: the write itself is refused (EIO), and that too is an unplug. gdb holds
# the program at the transmit while the adapter is taken off the bus
# (deauthorized, which the driver sees as a pull).
plug_usb
ctl received usb
adapter=$(readlink -f /sys/class/tty/${USB#/dev/}/device)
while [ -n "$adapter" ] && [ ! -e "$adapter/authorized" ]; do adapter=${adapter%/*}; done
[ -e "$adapter/authorized" ] || fatal "no USB device above $USB in /sys"
gdb -q -batch -nx -ex 'set breakpoint pending on' -ex 'break ringlatch::SerialPort::transmit' \
    -ex "run --port $USB --store 0641234567 >$WORK/store.out 2>$WORK/store.err" \
    -ex "shell echo 0 >$adapter/authorized" -ex continue -ex 'quit $_exitcode' \
    "$PROGRAM" >"$WORK/gdb.log" 2>&1
CODE=$?
check "USB pulled right before the request: exit $CODE" equals "$CODE" 2
check "USB pulled right before the request: standard error '$(tr '\n' '|' <"$WORK/store.err")'" \
    equals "$(cat "$WORK/store.err")" "Greska na portu COM1
$gone"
check "USB pulled right before the request: standard output '$(cat "$WORK/store.out")'" \
    equals "$(cat "$WORK/store.out")" "Slanje podataka nije uspelo"
check "USB pulled right before the request: nothing reached the device" \
    equals "$(received usb)" ""
grep -q "Breakpoint 1, ringlatch::SerialPort::transmit" "$WORK/gdb.log" ||
    check "USB pulled right before the request: held at the transmit ($(tr '\n' '|' <"$WORK/gdb.log"))" false
# Off the bus for good: the next plug is a new adapter, authorized as any is.
ctl unplug usb
wait_for 20 eval '[ ! -e "$adapter" ]' || fatal "the deauthorized adapter did not leave the bus"

# Pulled while --read-out listens: what came first is written, then exit 2 at once.
plug_usb
ctl received usb
"$PROGRAM" --port "$USB" --read-out --listen 8000 >"$WORK/readout.out" 2>"$WORK/readout.err" &
pid=$!
wait_for 5 holds "$pid" "$USB" || fatal "--read-out did not open $USB"
termios=$(termios_of "$USB")
check "USB, --read-out: termios '$termios'" equals "$termios" "$EXPECTED_TERMIOS"
ctl send usb "$(text_hex "Dobar dan, ovde relej 42")"
snooze 1
started=$(now_ms)
ctl unplug usb
ended "$pid" 10
took=$(($(now_ms) - started))
check "USB pulled during --read-out --listen 8000: exit $CODE $took ms after the pull" \
    eval '[ "$CODE" = 2 ] && ((took < 1500))'
check "USB pulled during --read-out: what came before was written" \
    equals "$(cat "$WORK/readout.out")" "Dobar dan, ovde relej 42"
check "USB pulled during --read-out: standard error '$(tr '\n' '|' <"$WORK/readout.err")'" \
    equals "$(cat "$WORK/readout.err")" "Greska na portu COM1
$gone"

# The window on the adapter, pulled while idle: one box, then quiet.
plug_usb
start_window --port "$USB"
no_box
pass "USB window: no box at start-up"
ctl unplug usb
# The system still lists /dev/ttyS0, so the box offers to choose another port.
copied=$(read_box)
box_says "USB window, pulled while idle" "$copied" "Greska na portu COM1" "$gone"
check "USB window, pulled while idle: the box's buttons '$(box_buttons "$copied")'" \
    equals "$(box_buttons "$copied")" "OK   Izaberi port..."
snooze 1
if has_box; then
    check "USB window, pulled while idle: one box only, the next said '$(read_box | tr '\r\n' '||')'" false
else
    pass "USB window, pulled while idle: one box only"
fi
cpu() { sed 's/.*) //' "/proc/$APP/stat" | awk '{ print $12 + $13 }'; }
before=$(cpu)
snooze 2
ticks=$(($(cpu) - before))
check "USB window after the pull: $ticks clock ticks of CPU in 2 s" eval '((ticks <= 10))'
check "USB window after the pull: the program runs on" running "$APP"
check "USB window after the pull: the port is closed" eval '! holds "$APP" "$USB"'

# Plugged in again: COM1 opens the new adapter and Send reaches the device.
plug_usb
ctl received usb
click_option1
no_box
pass "USB window, plugged in again: COM1 opened without a box"
send_number 0641234567
box_says "USB window, Send after the replug" "$(read_box)" "Podaci uspesno upisani u eprom uredjaja!"
check "USB window, Send after the replug: the device received d0641234567" \
    equals "$(received usb)" "$(text_hex d0641234567)"
stop_window

# --- The adapter chosen in the window, remembered and found again ---

# With udev the adapter is listed with its description, USB IDs and serial
# number, and has a link in /dev/serial/by-path for the USB socket it is in.
"$PROGRAM" --list-ports >"$WORK/ports.out" 2>&1
sed 's/^/# --list-ports: /' "$WORK/ports.out"
# (The guest has no /dev/fd, so no process substitution.)
IFS=$'\t' read -r _ description ids SERIAL _ <<<"$(grep -F "$USB"$'\t' "$WORK/ports.out")"
check "udev: the adapter is listed as '${description:-?} ${ids:-?}'" \
    equals "${description:-} ${ids:-}" "QEMU USB SERIAL 0403:6001"
check "udev: the adapter's serial number '${SERIAL:-}'" equals "${SERIAL:-}" RLA0001
BY_PATH=
for link in /dev/serial/by-path/*; do
    [[ $link -ef $USB ]] && BY_PATH=$link
done
[ -n "$BY_PATH" ] || fatal "udev made no link to $USB in /dev/serial/by-path"

# The window, with nothing remembered: COM1 is the UART.
start_window "${UART_PORT[@]}"
no_box
# The keyboard's menu key on the selected port button opens the port menu;
# its one entry opens the dialog. xdotool's search by name does not find Qt's
# popup menu, though getwindowname reads it as the program's name.
port_menu_up() {
    local id
    for id in $(xdotool search --onlyvisible --name ''); do
        [ "$id" != "$WINDOW" ] && [ "$(xdotool getwindowname "$id")" = Ringlatch_1 ] && return 0
    done
    return 1
}
click_text1
xdotool key alt+p
snooze 0.3
xdotool key Menu
wait_for 10 port_menu_up || fatal "the menu key opened no port menu"
xdotool key Down Return
wait_for 10 xdotool search --onlyvisible --name '^Izbor porta$' || fatal "the dialog 'Izbor porta' did not open"
DIALOG=$(xdotool search --onlyvisible --name '^Izbor porta$' | head -1)
# The list has the focus and the adapters first: Home chooses the adapter
# and names it in the field, whose text is copied to be seen.
xdotool windowfocus --sync "$DIALOG" key Home Tab ctrl+a
clear_clipboard
xdotool key ctrl+c
snooze 0.3
check "the dialog, Home: the field names '$(xclip -o -selection clipboard)'" \
    equals "$(xclip -o -selection clipboard)" "$USB"
xdotool key Return
wait_for 10 eval '! xdotool search --onlyvisible --name "^Izbor porta\$"' || fatal "the dialog did not close"
wait_for 10 holds "$APP" "$USB"
check "the dialog, Enter: COM1 is $USB, open at once" holds "$APP" "$USB"
no_box
check "the dialog, Enter: the adapter is kept in $SETTINGS" test -s "$SETTINGS"
sed 's/^/# saved: /' "$SETTINGS"
setting() { sed -n "/^\[COM1\]/,/^\[/ s/^$1=//p" "$SETTINGS"; }
kept="$(setting device) $(setting vendorId) $(setting productId) $(setting serialNumber) $(setting location)"
check "the dialog, Enter: kept '$kept'" equals "$kept" "$USB 0403 6001 $SERIAL $BY_PATH"

ctl answer usb o 200
ctl received usb
send_number 0641234567
box_says "the chosen adapter, Send" "$(read_box)" "Podaci uspesno upisani u eprom uredjaja!"
check "the chosen adapter, Send: the device received d0641234567" \
    equals "$(received usb)" "$(text_hex d0641234567)"
stop_window

# Started again: the remembered adapter is COM1, with no question asked.
ctl received com1
start_window
no_box
wait_for 10 holds "$APP" "$USB"
check "restarted window: COM1 is the remembered $USB" holds "$APP" "$USB"
send_number 0641234567
box_says "restarted window, Send" "$(read_box)" "Podaci uspesno upisani u eprom uredjaja!"
check "restarted window, Send: the device received d0641234567 on the adapter, nothing on $UART" \
    equals "$(received usb) / $(received com1)" "$(text_hex d0641234567) / "
stop_window

# Pulled while another process still holds /dev/ttyUSB0: plugged in again,
# the adapter is /dev/ttyUSB1, and the command line finds it there by its
# vendor, product and serial number.
sleep 600 7<"$USB" &
holder=$!
PIDS+=("$holder")
wait_for 10 holds "$holder" "$USB" || fatal "no process could hold $USB open"
ctl unplug usb
wait_for 20 eval '[ ! -e "$USB" ]' || fatal "$USB stayed after the adapter was pulled"
plug_usb "$USB1"
"$PROGRAM" --list-ports 2>&1 | sed 's/^/# --list-ports: /'
ctl received usb
ctl received com1
"$PROGRAM" --store 0641234567 >"$WORK/store.out" 2>"$WORK/store.err"
CODE=$?
check "--store with $USB held and the adapter back as $USB1: exit $CODE, '$(cat "$WORK/store.out")'" \
    equals "$CODE $(cat "$WORK/store.out")" "0 Podaci uspesno upisani u eprom uredjaja!"
check "--store, adapter as $USB1: the device received d0641234567 on the adapter, nothing on $UART" \
    equals "$(received usb) / $(received com1)" "$(text_hex d0641234567) / "
kill "$holder"
wait "$holder" 2>/dev/null

# The window finds the adapter as /dev/ttyUSB1 too. Pulled while the window
# is idle: one box, then the program waits for the adapter, hardly using the
# CPU, and opens it again by itself when it is back (as /dev/ttyUSB0 now).
start_window
no_box
wait_for 10 holds "$APP" "$USB1"
check "window with the adapter as $USB1: COM1 is found there" holds "$APP" "$USB1"
ctl unplug usb
copied=$(read_box)
box_says "remembered adapter, pulled while idle" "$copied" "Greska na portu COM1" \
    "$USB1: uredjaj je iskljucen"
check "remembered adapter, pulled while idle: the box's buttons '$(box_buttons "$copied")'" \
    equals "$(box_buttons "$copied")" "OK   Izaberi port..."
snooze 1
if has_box; then
    check "remembered adapter, pulled while idle: one box only, the next said '$(read_box | tr '\r\n' '||')'" false
else
    pass "remembered adapter, pulled while idle: one box only"
fi
hz=$(getconf CLK_TCK)
before=$(cpu) started=$(now_ms)
snooze 10
ticks=$(($(cpu) - before)) took=$(($(now_ms) - started))
hundredths=$((ticks * 10000000 / (hz * took)))
printf -v share '%d.%02d' $((hundredths / 100)) $((hundredths % 100))
check "remembered adapter away: CPU $share % of a core while waiting ($ticks ticks of 1/$hz s in $took ms; under 1 %)" \
    eval '((ticks * 100000 < hz * took))'
check "remembered adapter away: the port is closed" eval '! holds "$APP" "$USB1"'
ctl answer usb o 200
plug_usb "$USB"
started=$(now_ms)
wait_for 10 holds "$APP" "$USB"
check "remembered adapter back as $USB: opened by itself ($(($(now_ms) - started)) ms after udev had it)" \
    holds "$APP" "$USB"
no_box
ctl received usb
send_number 0641234567
box_says "remembered adapter back, Send with no click on COM1" "$(read_box)" \
    "Podaci uspesno upisani u eprom uredjaja!"
check "remembered adapter back, Send: the device received d0641234567" \
    equals "$(received usb)" "$(text_hex d0641234567)"
stop_window

# --- Another adapter of the same model under the remembered name ---

# Times the program's threads were woken (switched to) in $2 seconds: what a
# waiting program costs the machine, whatever it does when woken.
wakeups() {
    local task sum=0 n
    for task in /proc/"$1"/task/*; do
        while read -r key n; do
            [[ $key == *ctxt_switches: ]] && sum=$((sum + n))
        done <"$task/status"
    done
    echo "$sum"
}
idle_wakeups() { # PID SECONDS: wake-ups while idle for that long
    local before
    before=$(wakeups "$1")
    snooze "$2"
    echo $(($(wakeups "$1") - before))
}

# The window idle with COM1 open, for comparison.
start_window
no_box
wait_for 10 holds "$APP" "$USB"
snooze 2
OPEN_WAKEUPS=$(idle_wakeups "$APP" 10)
echo "# idle window with COM1 open: $OPEN_WAKEUPS wake-ups in 10 s"
stop_window

# The remembered adapter (RLA0001) is pulled, and another of its model
# (RLB0002) plugged in: the stranger takes the name /dev/ttyUSB0.
ctl unplug usb
wait_for 20 eval '[ ! -e "$USB" ]' || fatal "$USB stayed after the adapter was pulled"
ctl plug usb2
wait_for 20 test -c "$USB" || fatal "the second adapter did not appear as $USB"
udevadm settle --timeout=20
snooze 0.5
ctl received usb2
stranger="Zapamceni adapter (QEMU USB SERIAL, 0403:6001, serijski broj RLA0001) nije prikljucen; $USB je sada drugi uredjaj (QEMU USB SERIAL, 0403:6001, serijski broj RLB0002)"
"$PROGRAM" --list-ports >"$WORK/ports.out" 2>&1
sed 's/^/# --list-ports: /' "$WORK/ports.out"
check "stranger as $USB: --list-ports lists it as RLB0002" grep -qF "$USB"$'\t'"QEMU USB SERIAL"$'\t'"0403:6001"$'\t'"RLB0002" "$WORK/ports.out"
check "stranger as $USB: --list-ports marks no port as COM1" eval '! grep -q "\*\$" "$WORK/ports.out"'
"$PROGRAM" --store 0641234567 >"$WORK/store.out" 2>"$WORK/store.err"
CODE=$?
check "stranger as $USB: --store exit $CODE" equals "$CODE" 2
check "stranger as $USB: --store says '$(sed -n 2p "$WORK/store.err")'" \
    equals "$(sed -n 1,2p "$WORK/store.err")" "Greska na portu COM1
$stranger"
"$PROGRAM" --read-out --listen 200 >/dev/null 2>"$WORK/readout.err"
CODE=$?
check "stranger as $USB: --read-out exit $CODE" equals "$CODE" 2

# The window started with the remembered adapter away says so, waits
# without costing the machine, and opens the adapter by itself once it is
# plugged in (as /dev/ttyUSB1, the stranger keeping /dev/ttyUSB0).
start_window
copied=$(read_box)
shown=$(box_text "$copied" | head -2)
check "window, stranger as $USB: box '${shown//$'\n'/|}'" equals "$shown" "Greska na portu COM1
$stranger"
check "window, stranger as $USB: the box's buttons '$(box_buttons "$copied")'" \
    equals "$(box_buttons "$copied")" "OK   Izaberi port..."
check "window, stranger as $USB: the stranger is not opened" eval '! holds "$APP" "$USB"'
snooze 2
WAITING_WAKEUPS=$(idle_wakeups "$APP" 10)
echo "# window waiting for its adapter: $WAITING_WAKEUPS wake-ups in 10 s (COM1 open: $OPEN_WAKEUPS)"
check "window waiting for its adapter: $WAITING_WAKEUPS wake-ups in 10 s, no more than with COM1 open ($OPEN_WAKEUPS)" \
    eval '((WAITING_WAKEUPS <= OPEN_WAKEUPS))'
ctl answer usb o 200
ctl plug usb
wait_for 20 test -c "$USB1" || fatal "the remembered adapter did not appear as $USB1"
# Ready once udev has described it (its IDs are what identify it).
udevadm settle --timeout=20
started=$(now_ms)
wait_for 10 holds "$APP" "$USB1"
took=$(($(now_ms) - started))
check "remembered adapter plugged in while the window waits: opened by itself as $USB1, $took ms after udev had it (within 1 s)" \
    eval 'holds "$APP" "$USB1" && ((took <= 1000))'
check "the stranger is still not opened" eval '! holds "$APP" "$USB"'
no_box
ctl received usb
ctl received usb2
send_number 0641234567
box_says "remembered adapter opened by itself, Send" "$(read_box)" \
    "Podaci uspesno upisani u eprom uredjaja!"
check "remembered adapter opened by itself, Send: d0641234567 on it, nothing on the stranger" \
    equals "$(received usb) / $(received usb2)" "$(text_hex d0641234567) / "
stop_window

for log in "$WORK"/window-*.log; do
    grep -qiE "AddressSanitizer|runtime error|QXcbConnection: XCB error" "$log" &&
        check "the window reported no errors: $log: $(cat "$log")" false
done
check "every window's log was kept ($WINDOWS_STARTED windows)" \
    equals "$(find "$WORK" -name 'window-*.log' | wc -l)" "$WINDOWS_STARTED"

echo "# $FAILED failed"
finish "$FAILED"

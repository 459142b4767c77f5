# Drives the program's window as a user does, with xdotool and the clipboard,
# and reads what the simulated device reported. Shared by the end-to-end tests
# of the Linux and the Windows program. The caller defines fail, starts the
# device with its output in $WORK/device.log, and sets WINDOW to the main
# window's X window once it is up.
# shellcheck shell=bash

# Waits up to $1 seconds for the command to succeed.
wait_for() {
    local limit=$1
    shift
    local tries=$((limit * 10))
    while ((tries-- > 0)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Starts Xvfb at 96 dpi with its log and display number in DIR, sets and exports
# DISPLAY and XVFB_PID; further arguments go to Xvfb. Fails when it does not
# come up within 10 seconds.
#   start_xvfb DIR [XVFB_ARGS…]
start_xvfb() {
    local dir=$1
    shift
    Xvfb -displayfd 9 -screen 0 1024x768x24 -dpi 96 -nolisten tcp "$@" 9>"$dir/display" \
        >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_for 10 test -s "$dir/display" || {
        kill "$XVFB_PID" 2>/dev/null
        return 1
    }
    DISPLAY=":$(cat "$dir/display")"
    export DISPLAY
}

# xclip keeps serving what it put on the clipboard from the background: keep it
# off the caller's output.
clear_clipboard() {
    printf "(nothing copied)" | xclip -selection clipboard >/dev/null 2>&1
}

# Where Text1 lies in the window (the designed layout: 720,1440 twips, 153x25 px).
click_text1() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool windowfocus --sync "$WINDOW" mousemove $((X + 48 + 20)) $((Y + 96 + 12)) click 1
    sleep 0.2
}

# The message box that is up now: its window id.
box_window() {
    xdotool search --onlyvisible --name '^(Ringlatch_1|O programu)$' | head -1
}

has_box() {
    [ -n "$(box_window)" ]
}

# Waits for a box, copies it with Ctrl+C, closes it with Enter and prints the copy.
read_box() {
    wait_for 10 has_box || true
    local box
    box=$(box_window)
    [ -n "$box" ] || fail "no message box appeared"
    xdotool windowfocus --sync "$box"
    sleep 0.2
    clear_clipboard
    # A box that has just mapped may not take keys yet (seen under Wine on a
    # loaded machine): copy again until the clipboard changes.
    local copied tries=5
    while :; do
        xdotool key ctrl+c
        sleep 0.3
        copied=$(xclip -o -selection clipboard 2>/dev/null || true)
        [ "$copied" = "(nothing copied)" ] && ((--tries > 0)) || break
        xdotool windowfocus --sync "$box" 2>/dev/null || true
    done
    printf '%s\n' "$copied"
    xdotool key Return
    wait_for 10 eval '! has_box' ||
        fail "the message box did not close"
    sleep 0.2
}

# Watches for a box for the whole time given (seconds, default 0.5): one
# that comes late is seen too.
no_box() {
    local end
    end=$((${EPOCHREALTIME/./} + $(awk -v s="${1:-0.5}" 'BEGIN { printf "%d", s * 1000000 }')))
    while [ "${EPOCHREALTIME/./}" -lt "$end" ]; do
        [ -z "$(box_window)" ] || fail "unexpected box: $(read_box)"
        sleep 0.05
    done
}

# Everything the device received since the last forget_received, and whether
# it all came at 2400 8N1.
SEEN=0
forget_received() {
    SEEN=$(wc -l <"$WORK/device.log")
}
device_received() {
    tail -n +$((SEEN + 1)) "$WORK/device.log" | awk '/^received /{printf "%s", $2}'
}
device_settings() {
    tail -n +$((SEEN + 1)) "$WORK/device.log" | awk '/^received /{print $3 " " $4}' | sort -u
}

expect_box() {
    local what=$1 copied=$2 expected=$3
    grep -qxF -- "$expected" <<<"$(tr -d '\r' <<<"$copied")" ||
        fail "$what: expected a box saying \"$expected\", the copy was: $copied"
    echo "ok - $what: \"$expected\""
}


# "?" is last in the tab order, one step back from Text1: the About box. With a
# file name, a screenshot of the box is kept there.
check_about() {
    click_text1
    xdotool key shift+Tab space
    if [ -n "${1:-}" ]; then
        wait_for 10 has_box && import -window "$(box_window)" "$1" 2>/dev/null || true
    fi
    local copied
    copied=$(read_box)
    expect_box "about" "$copied" "Program za ubacivanje podataka u eprom uredjaja"
    expect_box "about, address" "$copied" "kontakt@ringlatch.example"
    expect_box "about, title" "$copied" "O programu"
}

# The device is unplugged while the port is open: one box naming the port and
# saying what happened, then quiet. The caller's device function sends the
# device its commands.
#   check_unplugged DEVICE (as the program names COM1's device)
check_unplugged() {
    device "vanish"
    local copied
    copied=$(read_box)
    expect_box "unplugged" "$copied" "Greska na portu COM1"
    expect_box "unplugged, reason" "$copied" "$1: uredjaj je iskljucen"
    sleep 1
    no_box
    echo "ok - unplugged: one box"
}

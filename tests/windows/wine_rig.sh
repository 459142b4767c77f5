# The Windows program under Wine on its own Xvfb, in a fresh Wine prefix that
# lives in a work folder of the test's own. Sourced by the Windows tests.
#   wine_share DIR…            folders outside /tmp that Wine must see (programs, DLLs)
#   wine_rig_start WORK [COMn…] start Xvfb, make the prefix with COM1 and the
#                              ports named mapped; DISPLAY, WINEPREFIX set
#   port_link COMn             the fixed path a mapped port of the prefix opens
#   wine_rig_stop              end every Wine process of the prefix, the device, Xvfb
#   start_device SIMDEVICE …   the simulated device, on COM1 (on another mapped
#                              port where DEVICE_LINK names its port_link)
#   device COMMAND             a command to the device (see ringlatch_simdevice.cpp)
#   wine_program ARGS…         wine with the rig's modem-line library preloaded,
#                              ended after $WINE_PROGRAM_TIMEOUT seconds (600)
#   modem_lines_mark           start of what modem_lines_set reports
#   modem_lines_set            what the program last set DTR and RTS to since the
#                              mark, as "DTR on RTS off"; empty if it set neither
#   modem_lines_sent           DTR and RTS when the program last sent bytes since
#                              the mark, as "DTR on RTS off"; empty if it sent none
#
# Wine is Debian 13's Wine 10, from the chroot $RINGLATCH_WINE_ROOT: wine,
# wineserver and wineboot on the rig's PATH enter it (wine_chroot.sh); Xvfb,
# xdotool and the device run on the host.
#
# COM1 of the prefix is the registry value HKLM\Software\Wine\Ports\COM1, the
# fixed path $WORK/com1, so no test ever touches the host's own serial ports;
# any other port a test names (COM4) is mapped the same way, to $WORK/com4.
# Until start_device puts a symlink to its pseudo-terminal there, the port is
# missing. modem_lines.c, preloaded into the program's Wine process, gives the
# pseudo-terminal the modem lines a real port has (without them Wine cancels
# every comm-event wait on it) and records what the program sets them to.
# shellcheck shell=bash

WINE_RIG_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$WINE_RIG_DIR/../end_to_end/driver.sh"

WINE_RIG_PIDS=()
DEVICE_PIDS=()

wine_share() {
    local dir
    for dir in "$@"; do
        WINE_SHARED=${WINE_SHARED:+$WINE_SHARED:}$(cd "$dir" && pwd)
    done
    export WINE_SHARED
}

port_link() {
    echo "$WINE_RIG_WORK/$(tr '[:upper:]' '[:lower:]' <<<"$1")"
}

wine_rig_start() {
    WINE_RIG_WORK=$1
    shift
    COM1_LINK=$WINE_RIG_WORK/com1
    DEVICE_LINK=$COM1_LINK
    # wine, wineserver and wineboot from the chroot, for the rig and for timeout.
    mkdir -p "$WINE_RIG_WORK/bin"
    local command
    for command in wine wineserver wineboot; do
        printf '#!/bin/sh\nexec bash %q %s "$@"\n' "$WINE_RIG_DIR/wine_chroot.sh" "$command" \
            >"$WINE_RIG_WORK/bin/$command"
        chmod +x "$WINE_RIG_WORK/bin/$command"
    done
    export PATH=$WINE_RIG_WORK/bin:$PATH
    export RINGLATCH_MODEM_LINES_LOG=$WINE_RIG_WORK/modem-lines.log
    : >"$RINGLATCH_MODEM_LINES_LOG"
    start_xvfb "$WINE_RIG_WORK" || {
        echo "Xvfb did not start" >&2
        return 1
    }
    WINE_RIG_PIDS+=("$XVFB_PID")
    export WINEPREFIX=$WINE_RIG_WORK/prefix WINEARCH=win64 WINEDEBUG=-all
    # No Mono or Gecko prompts, no menu entries written into the user's desktop.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # The wineserver prints its object table when it ends: keep it in its own log.
    timeout 120 wineboot -i >"$WINE_RIG_WORK/wineboot.log" 2>&1 || {
        cat "$WINE_RIG_WORK/wineboot.log" >&2
        echo "cannot make the Wine prefix" >&2
        return 1
    }
    local port
    for port in COM1 "$@"; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ /d "$(port_link "$port")" \
            /f >>"$WINE_RIG_WORK/wineboot.log" 2>&1 || {
            cat "$WINE_RIG_WORK/wineboot.log" >&2
            echo "cannot map $port in the Wine prefix" >&2
            return 1
        }
    done
    # Wine reads the port mapping when a session starts: end this one.
    wine_rig_end_session
    gcc -shared -fPIC -O2 -o "$WINE_RIG_WORK/modem_lines.so" "$WINE_RIG_DIR/modem_lines.c" -ldl
}

wine_rig_end_session() {
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
}

wine_program() {
    WINE_PRELOAD="$WINE_RIG_WORK/modem_lines.so" timeout "${WINE_PROGRAM_TIMEOUT:-600}" wine "$@"
}

MODEM_LINES_SEEN=0
modem_lines_mark() {
    MODEM_LINES_SEEN=$(wc -l <"$RINGLATCH_MODEM_LINES_LOG")
}
# Lines of the log are "set DTR|RTS on|off", "sent with DTR … RTS …" and "closed".
modem_lines_set() {
    tail -n +$((MODEM_LINES_SEEN + 1)) "$RINGLATCH_MODEM_LINES_LOG" | awk '
        $1 == "set" { state[$2] = $3 }
        END { if ("DTR" in state || "RTS" in state)
                  printf "DTR %s RTS %s", state["DTR"] ? state["DTR"] : "-", state["RTS"] ? state["RTS"] : "-" }'
}
modem_lines_sent() {
    tail -n +$((MODEM_LINES_SEEN + 1)) "$RINGLATCH_MODEM_LINES_LOG" |
        sed -n 's/^sent with //p' | tail -1
}

# The simulated device at $DEVICE_LINK, commanded through a FIFO, its output in
# $WORK/device.log.
start_device() {
    local simdevice=$1
    shift
    rm -f "$WINE_RIG_WORK/device.in"
    mkfifo "$WINE_RIG_WORK/device.in"
    "$simdevice" --link "$DEVICE_LINK" "$@" <"$WINE_RIG_WORK/device.in" \
        >>"$WINE_RIG_WORK/device.log" 2>&1 &
    DEVICE_PIDS+=($!)
    exec 3>"$WINE_RIG_WORK/device.in"
    wait_for 10 test -L "$DEVICE_LINK" || {
        echo "the simulated device did not start" >&2
        return 1
    }
}

device() { echo "$*" >&3; }

stop_device() {
    local pid
    for pid in "${DEVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${DEVICE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    DEVICE_PIDS=()
    exec 3>&-
    rm -f "${DEVICE_LINK:-}"
}

wine_rig_stop() {
    [ -z "${WINEPREFIX:-}" ] || wine_rig_end_session
    stop_device
    local pid
    for pid in "${WINE_RIG_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

# The X window of the program's main window, by its exact title.
main_window() {
    xdotool search --onlyvisible --name '^Ringlatch v1 :: Korvane ::$' | head -1
}

has_main_window() {
    [ -n "$(main_window)" ]
}

# Width and height of an X window, as "WxH".
window_size() {
    xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
}

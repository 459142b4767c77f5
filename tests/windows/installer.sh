#!/usr/bin/env bash
# The installer as an administrator and a user meet it, under Wine:
#   - /S installs for the current user, without administrator rights, into
#     the user's own programs folder (%LOCALAPPDATA%\Programs\Ringlatch),
#     with a "Ringlatch" and a "Ringlatch Uputstvo" shortcut in the user's
#     Start menu and the uninstaller registered in HKCU; every file is the
#     shipped one, the uninstaller the one the build signed and listed; the
#     installed program starts;
#   - the uninstaller's /S removes the folder, the shortcuts and the
#     registration and keeps the port the user chose (HKCU\Software\Korvane\
#     Ringlatch_1); /S /REMOVESETTINGS removes it too; with _?=FOLDER it runs
#     in place;
#   - /S /ALLUSERS installs for all users into Program Files, registered in
#     HKLM; /S /D=FOLDER installs where it is told; /S /DESKTOP adds a desktop
#     shortcut, which the uninstaller removes;
#   - an upgrade over an older version removes the files only the older one
#     shipped, and waits while the program runs, replacing nothing, until it
#     is closed;
#   - as a user installs: the window's title reads "Ringlatch 1.00
#     Instalacija", Enter on each page (welcome, whom for, folder, finish)
#     installs for the user, and the finish page's ticked box starts the
#     program (through the desktop's shell, as the user); the uninstaller
#     asks whether to keep the chosen port, and Enter keeps it.
# Each page the user sees is left as build-windows/installer-*.png.
#   installer.sh SETUP_EXE PROGRAM_FOLDER UNINSTALLER OUT_DIR
set -euo pipefail
setup=$1 folder=$2 uninstaller=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_rig.sh"

work=$(mktemp -d /tmp/ringlatch-wine.XXXXXX)
trap 'wine_rig_stop; rm -rf "$work"' EXIT
wine_share "$(dirname "$setup")"
wine_rig_start "$work"

fail() {
    echo "FAIL: $*" >&2
    import -window root "$out/installer-failure.png" 2>/dev/null || true
    exit 1
}

user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ringlatch'
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ringlatch'
settings_key='HKCU\Software\Korvane\Ringlatch_1\COM1'
unix_path() { wine winepath.exe -u "$1" 2>/dev/null | tr -d '\r'; }
windows_value() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
for_user=$(unix_path "$(windows_value LOCALAPPDATA)\\Programs\\Ringlatch")
user_menu=$(unix_path "$(windows_value APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
for_all=$WINEPREFIX/drive_c/Program\ Files/Ringlatch
all_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
user_desktop=$(unix_path "$(windows_value USERPROFILE)\\Desktop")

install_silently() {
    local status=0
    timeout 120 wine "$setup" /S "$@" >"$work/setup.log" 2>&1 || status=$?
    timeout 60 wineserver -w || true
    return $status
}
uninstall_silently() { # FOLDER [ARGS...]
    local dir=$1
    shift
    timeout 120 wine "$(wine winepath.exe -w "$dir" | tr -d '\r')\\Uninstall.exe" /S "$@" \
        >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed: $(cat "$work/uninstall.log")"
    # Without _?=, the uninstaller runs on from a copy of itself.
    timeout 60 wineserver -w || true
}
registered() { wine reg query "$1" >"$work/reg.txt" 2>&1; }
remember_a_port() {
    wine reg add "$settings_key" /v device /t REG_SZ /d COM4 /f >/dev/null 2>&1 ||
        fail "cannot write the program's settings"
}
port_remembered() { wine reg query "$settings_key" /v device >/dev/null 2>&1; }
expect_installed() { # FOLDER MENU KEY MODE
    local dir=$1 menu=$2 key=$3 mode=$4 file
    while read -r file; do
        cmp -s "$folder/$file" "$dir/$file" || fail "$file was not installed as shipped into $dir"
    done < <(cd "$folder" && find . -type f | sort)
    cmp -s "$uninstaller" "$dir/Uninstall.exe" ||
        fail "the installed Uninstall.exe is not the uninstaller the build kept"
    [ -f "$menu/Ringlatch.lnk" ] && grep -qa "Ringlatch_1.exe" "$menu/Ringlatch.lnk" ||
        fail "no Start-menu shortcut to Ringlatch_1.exe in $menu"
    [ -f "$menu/Ringlatch Uputstvo.lnk" ] && grep -qa "Uputstvo.txt" "$menu/Ringlatch Uputstvo.lnk" ||
        fail "no Start-menu shortcut to the user's guide in $menu"
    registered "$key" || fail "no uninstall registration in $key: $(cat "$work/reg.txt")"
    local value
    for value in DisplayName DisplayVersion DisplayIcon UninstallString QuietUninstallString; do
        grep -q "$value" "$work/reg.txt" || fail "the registration lacks $value"
    done
    grep -q "DisplayVersion.*REG_SZ.*$RINGLATCH_VERSION\$" <(tr -d '\r' <"$work/reg.txt") ||
        fail "DisplayVersion is not $RINGLATCH_VERSION"
    grep -q "InstallMode.*REG_SZ.*$mode\$" <(tr -d '\r' <"$work/reg.txt") ||
        fail "InstallMode is not $mode: $(cat "$work/reg.txt")"
}
expect_removed() { # FOLDER MENU KEY
    wait_for 30 test ! -e "$1/Ringlatch_1.exe" || fail "$1 still holds the program: $(ls -R "$1")"
    [ ! -e "$2/Ringlatch.lnk" ] || fail "the Start-menu shortcut is still there"
    [ ! -e "$2/Ringlatch Uputstvo.lnk" ] || fail "the guide's shortcut is still there"
    if registered "$3"; then fail "the registration is still there: $3"; fi
}

# --- For the current user, by default.
install_silently || fail "the installer failed: $(cat "$work/setup.log")"
expect_installed "$for_user" "$user_menu" "$user_key" CurrentUser
[ ! -e "$for_all" ] || fail "a default install went to Program Files"
if registered "$machine_key"; then fail "a default install registered itself for all users"; fi
[ ! -e "$user_desktop/Ringlatch.lnk" ] || fail "a silent install without /DESKTOP put a shortcut on the desktop"
echo "ok - /S: for the current user, in ${for_user#"$WINEPREFIX/"}, registered in HKCU, the uninstaller the build's"
(cd "$for_user" && wine ./Ringlatch_1.exe) >"$work/program.log" 2>&1 &
wait_for 60 has_main_window || fail "the installed program did not show its window"
size=$(window_size "$(main_window)")
[ "$size" = "329x224" ] || fail "the installed program's window is $size"
echo "ok - the installed program shows its window at $size"
wine_rig_end_session

remember_a_port
uninstall_silently "$for_user"
expect_removed "$for_user" "$user_menu" "$user_key"
port_remembered || fail "the uninstaller's /S removed the port the user chose"
echo "ok - uninstaller /S: folder, shortcuts and registration gone, the chosen port kept"

# --- For all users, and in place with _?= and /REMOVESETTINGS.
install_silently /ALLUSERS || fail "/S /ALLUSERS failed: $(cat "$work/setup.log")"
expect_installed "$for_all" "$all_menu" "$machine_key" AllUsers
echo "ok - /S /ALLUSERS: for all users, in Program Files, registered in HKLM"
uninstall_silently "$for_all" /AllUsers /REMOVESETTINGS "_?=C:\\Program Files\\Ringlatch"
expect_removed "$for_all" "$all_menu" "$machine_key"
if port_remembered; then fail "/REMOVESETTINGS left the chosen port"; fi
[ ! -e "$for_all/Qt6Core.dll" ] || fail "the uninstaller run in place left the program's files"
echo "ok - uninstaller /S /REMOVESETTINGS _?=: run in place, everything and the chosen port gone"
rm -rf "$for_all"

# --- /D= and /DESKTOP.
install_silently /DESKTOP '/D=C:\Programi\Ringlatch' || fail "/S /D= failed: $(cat "$work/setup.log")"
told=$WINEPREFIX/drive_c/Programi/Ringlatch
expect_installed "$told" "$user_menu" "$user_key" CurrentUser
[ -f "$user_desktop/Ringlatch.lnk" ] || fail "/S /DESKTOP put no shortcut on the desktop"
uninstall_silently "$told"
expect_removed "$told" "$user_menu" "$user_key"
[ ! -e "$user_desktop/Ringlatch.lnk" ] || fail "the uninstaller left the desktop shortcut"
echo "ok - /S /D=C:\\Programi\\Ringlatch /DESKTOP: installed there with a desktop shortcut, all removed again"

# --- An upgrade over an older version that shipped a file this one does not,
# with the program running: the installer waits, replacing nothing, until it
# is closed, and then the older version's own file is gone.
build=$(dirname "$setup")
mkdir -p "$work/older"
printf 'old\n' >"$work/older/Qt6Old.dll"
cp "$build/install-files.nsh" "$work/older/install.nsh"
cp "$build/uninstall-files.nsh" "$work/older/uninstall.nsh"
printf '    SetOutPath "$INSTDIR"\n    File "%s"\n' "$work/older/Qt6Old.dll" >>"$work/older/install.nsh"
printf '    Delete "$INSTDIR\\Qt6Old.dll"\n' >>"$work/older/uninstall.nsh"
printf '#!/bin/sh\nexit 0\n' >"$work/older/done.sh"
chmod +x "$work/older/done.sh"
makensis -V1 -NOCD -INPUTCHARSET UTF8 -DVERSION=0.99 -DVERSION_NUMBERS=0.99.0.0 \
    -DICON="$here/../../resources/ringlatch.ico" -DSIZE_KB=1 -DINSTALL_NSH="$work/older/install.nsh" \
    -DFILES_NSH="$work/older/uninstall.nsh" -DUNINSTALLER_DONE="$work/older/done.sh" \
    -DOUTFILE="$work/older/setup-0.99.exe" "$here/../../packaging/windows/ringlatch.nsi" >"$work/older/makensis.log" ||
    fail "the older installer could not be made: $(cat "$work/older/makensis.log")"
timeout 120 wine "$work/older/setup-0.99.exe" /S >/dev/null 2>&1 || fail "the older version did not install"
timeout 60 wineserver -w || true
[ -f "$for_user/Qt6Old.dll" ] || fail "the older version's own file is not there"
(cd "$for_user" && wine ./Ringlatch_1.exe) >"$work/program.log" 2>&1 &
wait_for 60 has_main_window || fail "the older version's program did not start"
before=$(sha256sum "$for_user/Ringlatch_1.exe")
timeout 120 wine "$setup" /S >"$work/setup.log" 2>&1 &
upgrade=$!
sleep 5
kill -0 "$upgrade" 2>/dev/null || fail "the upgrade went ahead while the program ran"
[ "$(sha256sum "$for_user/Ringlatch_1.exe")" = "$before" ] || fail "the upgrade replaced a running program's file"
[ -f "$for_user/Qt6Old.dll" ] || fail "the upgrade removed files while the program ran"
echo "ok - upgrade while the program runs: the installer waits, nothing replaced"
# Closed as Windows closes a program that is asked to (WM_CLOSE).
wine taskkill /IM Ringlatch_1.exe >/dev/null 2>&1 || true
wait_for 30 eval '! has_main_window' || fail "the program did not close"
wait "$upgrade" || fail "the upgrade failed once the program was closed: $(cat "$work/setup.log")"
timeout 60 wineserver -w || true
[ ! -e "$for_user/Qt6Old.dll" ] || fail "the upgrade left a file only the older version shipped"
expect_installed "$for_user" "$user_menu" "$user_key" CurrentUser
echo "ok - upgrade over 0.99: its own Qt6Old.dll gone, every file of $RINGLATCH_VERSION in place"
uninstall_silently "$for_user"
expect_removed "$for_user" "$user_menu" "$user_key"

# --- As a user installs: the window's title is Serbian, Enter takes the
# default button of each page (welcome, whom for, folder, install, finish),
# and the finish page's ticked box starts the program; its desktop box is not
# ticked. (From the second page on, the title ends in a blank.)
setup_window() {
    xdotool search --onlyvisible --name "^Ringlatch $RINGLATCH_VERSION (Instalacija|Deinstalacija) ?\$" | head -1
}
has_setup_window() { [ -n "$(setup_window)" ]; }
page() { # NAME: the page as the user sees it, then Enter
    local window
    window=$(setup_window)
    [ -n "$window" ] || fail "no installer window for the $1 page"
    sleep 1
    import -window "$window" "$out/installer-$1.png" 2>/dev/null || true
    xdotool windowfocus --sync "$window" key Return
}
timeout 300 wine "$setup" >"$work/setup-window.log" 2>&1 &
wait_for 60 has_setup_window ||
    fail "no installer window titled 'Ringlatch $RINGLATCH_VERSION Instalacija'"
echo "ok - the installer's window: Ringlatch $RINGLATCH_VERSION Instalacija"
page welcome
sleep 2
page users
sleep 2
page folder
wait_for 120 test -f "$for_user/Uninstall.exe" || fail "Enter on the folder page did not install for the user"
# The install page moves on to the finish page by itself.
sleep 3
page finish
wait_for 60 has_main_window || fail "the finish page did not start the program"
[ ! -e "$user_desktop/Ringlatch.lnk" ] || fail "the finish page put a desktop shortcut unasked"
echo "ok - pages welcome, whom for, folder, finish by Enter: installed for the user, Ringlatch_1 started"
wine_rig_end_session

# The uninstaller asks whether to keep the chosen port; Enter keeps it.
remember_a_port
(cd "$for_user" && timeout 300 wine ./Uninstall.exe) >"$work/uninstall-window.log" 2>&1 &
wait_for 60 has_setup_window || fail "no uninstaller window"
page uninstall
uninstaller_windows() { xdotool search --onlyvisible --name "^Ringlatch $RINGLATCH_VERSION Deinstalacija ?\$"; }
wait_for 60 eval '[ "$(uninstaller_windows | wc -l)" -ge 2 ]' ||
    fail "the uninstaller did not ask about the chosen port"
sleep 1
import -window root "$out/installer-keep-settings.png" 2>/dev/null || true
# The question is the window that came last; Enter is its default answer.
xdotool windowfocus --sync "$(uninstaller_windows | tail -1)" key Return
# Then the uninstaller's last page, closed with Enter.
sleep 2
page uninstall-done
wait_for 60 eval '! has_setup_window' || fail "the uninstaller did not finish"
timeout 60 wineserver -w || true
expect_removed "$for_user" "$user_menu" "$user_key"
port_remembered || fail "Enter on the uninstaller's question did not keep the chosen port"
echo "ok - the uninstaller asked about the chosen port, and Enter kept it"

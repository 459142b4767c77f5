#!/usr/bin/env bash
# The installer as an administrator uses it: /S installs silently into a fresh
# Wine prefix, puts the program into Program Files with a "Ringlatch" shortcut
# in the Start menu and none on the desktop, and registers its uninstaller;
# the installed program starts; the uninstaller, also with /S, removes the
# folder, the shortcut and the registration. /S /DESKTOP also puts a shortcut
# on the desktop, which the uninstaller removes too. And as a user sees it:
# the installer's window speaks Serbian, Enter on each page installs, and the
# finish page starts the program.
#   installer.sh SETUP_EXE PROGRAM_FOLDER
set -euo pipefail
setup=$1 folder=$2
source "$(dirname "$0")/wine_rig.sh"

work=$(mktemp -d /tmp/ringlatch-wine.XXXXXX)
trap 'wine_rig_stop; rm -rf "$work"' EXIT
wine_share "$(dirname "$setup")"
wine_rig_start "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ringlatch'
installed=$WINEPREFIX/drive_c/Program\ Files/Ringlatch
shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Ringlatch.lnk
guide_shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Ringlatch\ Uputstvo.lnk

# The desktop of all users.
desktop_shortcut=$WINEPREFIX/drive_c/users/Public/Desktop/Ringlatch.lnk

install_silently() {
    timeout 120 wine "$setup" /S "$@" >"$work/setup.log" 2>&1 ||
        fail "the installer failed: $(cat "$work/setup.log")"
    timeout 60 wineserver -w || true
}

uninstall_silently() {
    timeout 120 wine "C:\\Program Files\\Ringlatch\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1 ||
        fail "the uninstaller failed: $(cat "$work/uninstall.log")"
    # The uninstaller runs on from a copy of itself in the temporary folder.
    timeout 60 wineserver -w || true
    wait_for 30 test ! -e "$installed" || fail "$installed is still there: $(ls -R "$installed")"
}

install_silently

# Everything of the program folder is installed, unchanged.
(cd "$folder" && find . -type f | sort) >"$work/shipped"
while read -r file; do
    cmp -s "$folder/$file" "$installed/$file" || fail "$file was not installed as shipped"
done <"$work/shipped"
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller in $installed"
echo "ok - installed into C:\\Program Files\\Ringlatch ($(wc -l <"$work/shipped") files)"

[ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
grep -qa "Ringlatch_1.exe" "$shortcut" || fail "the shortcut does not lead to Ringlatch_1.exe"
echo "ok - Start menu: Ringlatch.lnk"
[ -f "$guide_shortcut" ] || fail "no Start-menu shortcut to the user's guide at $guide_shortcut"
grep -qa "Uputstvo.txt" "$guide_shortcut" || fail "the guide's shortcut does not lead to Uputstvo.txt"
[ -f "$installed/Uputstvo.txt" ] || fail "the user's guide is not installed"
echo "ok - Start menu: Ringlatch Uputstvo.lnk, to the installed Uputstvo.txt"
[ ! -e "$desktop_shortcut" ] || fail "a silent install without /DESKTOP put a shortcut on the desktop"
echo "ok - no desktop shortcut unless chosen"

wine reg query "$key" >"$work/reg.txt" 2>&1 || fail "no uninstall registration: $(cat "$work/reg.txt")"
for value in DisplayName DisplayVersion DisplayIcon UninstallString QuietUninstallString; do
    grep -q "$value" "$work/reg.txt" || fail "the registration lacks $value"
done
grep -q "DisplayVersion.*REG_SZ.*$RINGLATCH_VERSION\$" <(tr -d '\r' <"$work/reg.txt") ||
    fail "DisplayVersion is not $RINGLATCH_VERSION"
echo "ok - registered for Apps & features"

# The installed program starts.
(cd "$installed" && wine ./Ringlatch_1.exe) >"$work/program.log" 2>&1 &
wait_for 60 has_main_window || fail "the installed program did not show its window"
size=$(window_size "$(main_window)")
[ "$size" = "329x224" ] || fail "the installed program's window is $size"
echo "ok - the installed program shows its window at $size"
wine_rig_end_session

uninstall_silently
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
[ ! -e "$guide_shortcut" ] || fail "the guide's shortcut is still there"
if wine reg query "$key" >/dev/null 2>&1; then fail "the registration is still there"; fi
echo "ok - uninstalled: folder, shortcut and registration gone"

install_silently /DESKTOP
[ -f "$desktop_shortcut" ] || fail "/S /DESKTOP put no shortcut on the desktop"
grep -qa "Ringlatch_1.exe" "$desktop_shortcut" || fail "the desktop shortcut does not lead to Ringlatch_1.exe"
uninstall_silently
[ ! -e "$desktop_shortcut" ] || fail "the uninstaller left the desktop shortcut"
echo "ok - /S /DESKTOP: a desktop shortcut, removed by the uninstaller"

# As a user installs: the window's title is Serbian, Enter takes the default
# button of each page (welcome, folder, install, finish), and the finish
# page's ticked box starts the program; its desktop box is not ticked.
# (From the folder page on, the title ends in a blank.)
setup_window() {
    xdotool search --onlyvisible --name "^Ringlatch $RINGLATCH_VERSION Instalacija ?\$" | head -1
}
has_setup_window() { [ -n "$(setup_window)" ]; }
press_enter() {
    local window
    window=$(setup_window)
    [ -n "$window" ] && xdotool windowfocus --sync "$window" key Return
}
timeout 300 wine "$setup" >"$work/setup-window.log" 2>&1 &
wait_for 60 has_setup_window ||
    fail "no installer window titled 'Ringlatch $RINGLATCH_VERSION Instalacija'"
echo "ok - the installer's window: Ringlatch $RINGLATCH_VERSION Instalacija"
press_enter || fail "the welcome page did not take Enter"
sleep 2
press_enter || fail "the folder page did not take Enter"
wait_for 120 test -f "$installed/Uninstall.exe" || fail "Enter on the folder page did not install"
# The install page moves on to the finish page by itself.
sleep 3
press_enter || fail "the finish page did not take Enter"
wait_for 60 has_main_window || fail "the finish page did not start the program"
[ ! -e "$desktop_shortcut" ] || fail "the finish page put a desktop shortcut unasked"
echo "ok - the finish page started Ringlatch_1, and put no desktop shortcut unasked"
wine_rig_end_session
uninstall_silently
echo "ok - uninstalled again"

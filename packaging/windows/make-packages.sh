#!/usr/bin/env bash
# Assembles the Windows program folder from the cross-built Ringlatch_1.exe and
# its window module, and writes the zip and the installer beside it.
#   make-packages.sh EXE WINDOW_DLL QT_PREFIX SOURCE_DIR OUT_DIR VERSION VERSION_NUMBERS [QT_NOTICE]
# (VERSION as the program shows it, "1.00"; VERSION_NUMBERS as Windows
# numbers files, "1.0.0.0"; QT_NOTICE the notice of Qt's sources, by default the
# one in QT_PREFIX/licenses.)
# The folder holds only what the program loads: the DLLs that the program,
# its window module and the two plugins import, found by following their
# imports through Qt's and MinGW's folders (CMake's file(GET_RUNTIME_DEPENDENCIES)
# in runtime-dlls.cmake); the windows platform plugin; the
# style plugin it uses; all stripped. Nothing else of Qt is needed: the window
# icon is read as PNG (built into Qt Gui), the banner is drawn by Qt SVG
# directly and the boxes' icons come from Windows, so no image-format or
# icon-engine plugin is loaded.
# The same inputs give the same folder, zip and installer, byte for byte: every
# time written is SOURCE_DATE_EPOCH (the last commit's unless set), lists are
# sorted bytewise, every file's mode is set here (not left to the umask), and
# nothing depends on where the build folder is.
# With a code-signing certificate (RINGLATCH_SIGN_PKCS12, a PKCS#12 file, its
# password in the file RINGLATCH_SIGN_PKCS12_PASSWORD_FILE if it has one),
# the program, its DLLs, the uninstaller and the installer are signed with
# Authenticode (osslsigncode), at SOURCE_DATE_EPOCH and without a time stamp;
# without one, nothing is signed.
set -euo pipefail
SOURCE_DATE_EPOCH=$("$(dirname "$0")/../../scripts/source-date-epoch")
export SOURCE_DATE_EPOCH LC_ALL=C TZ=UTC

exe=$1 window_dll=$2 qt=$3 src=$4 out=$5 version=$6 version_numbers=$7
qt_notice=${8:-$qt/licenses/Qt-sources.txt}
mingw=x86_64-w64-mingw32
name=Ringlatch_1-$version-win64
folder=$out/Ringlatch_1

rm -rf "$folder" "$out/$name.zip" "$out/Ringlatch_1-$version-setup.exe" "$out/Uninstall.exe"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/licenses"

# Signs a Windows program or DLL in place, where a certificate is given.
sign() {
    [ -n "${RINGLATCH_SIGN_PKCS12:-}" ] || return 0
    local file=$1 password=()
    [ -z "${RINGLATCH_SIGN_PKCS12_PASSWORD_FILE:-}" ] ||
        password=(-readpass "$RINGLATCH_SIGN_PKCS12_PASSWORD_FILE")
    osslsigncode sign -pkcs12 "$RINGLATCH_SIGN_PKCS12" "${password[@]}" -h sha256 \
        -n "Ringlatch" -time "$SOURCE_DATE_EPOCH" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
}

cp "$exe" "$folder/Ringlatch_1.exe"
# The program loads its window from beside itself.
cp "$window_dll" "$folder/"
cp "$qt/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"

# Where the DLLs that are not part of Windows come from: Qt's, and the MinGW
# run time of the compiler that built them.
dll_dirs=("$qt/bin" "/usr/$mingw/lib")
for runtime in libstdc++-6.dll libgcc_s_seh-1.dll; do
    dll_dirs+=("$(dirname "$("$mingw-g++-posix" -print-file-name="$runtime")")")
done
# Copies every DLL that the program, its window module and the two plugins
# import, and what those import in turn, from the folders above; a DLL found
# in none of them is Windows' own.
binaries=("$folder/Ringlatch_1.exe" "$folder/$(basename "$window_dll")"
    "$folder/platforms/qwindows.dll" "$folder/styles/qwindowsvistastyle.dll")
# CMake writes them into a file, one a line.
(IFS=';' && cmake -DBINARIES="${binaries[*]}" -DDIRECTORIES="${dll_dirs[*]}" \
    -DOBJDUMP="$mingw-objdump" -DWORK="$out/runtime-dll-links" -DOUT="$out/runtime-dlls.txt" \
    -P "$src/packaging/windows/runtime-dlls.cmake")
while read -r dll; do
    cp "$dll" "$folder/"
done <"$out/runtime-dlls.txt"
# strip writes a new time stamp into each PE header: SOURCE_DATE_EPOCH's, not
# the clock's (the program's own files were linked without one).
find "$folder" -name '*.dll' -o -name '*.exe' | xargs "$mingw-strip" --strip-unneeded
# The export tables of Qt's DLLs carry the time Qt was linked: they get
# SOURCE_DATE_EPOCH too, so the folder does not depend on when Qt was built.
find "$folder" -name '*.dll' -print0 | sort -z |
    xargs -0 /usr/bin/python3 "$src/packaging/windows/export_time.py" "$SOURCE_DATE_EPOCH"

find "$folder" \( -name '*.dll' -o -name '*.exe' \) -print0 | sort -z |
    xargs -0 /usr/bin/python3 "$src/packaging/windows/pe_checksum.py"
find "$folder" \( -name '*.dll' -o -name '*.exe' \) -print0 | sort -z |
    while IFS= read -r -d '' binary; do sign "$binary"; done

# The user's guide, in Serbian, with Windows line ends for Notepad.
sed 's/$/\r/' "$src/resources/Uputstvo.txt" >"$folder/Uputstvo.txt"

# Licences: the program's own, and those of what the folder carries besides
# it: the built-in font, Qt (LGPL 3, with the notice of exactly which sources
# it was built from), the third-party code compiled into Qt (each with its
# notice and licence text, from Qt's own records), and the GCC run time (GPL 3
# with the run-time library exception).
cp "$src/packaging/LICENSE.txt" "$folder/licenses/Ringlatch-LICENSE.txt"
cp "$src/resources/fonts/OFL.txt" "$folder/licenses/LiberationSans-OFL.txt"
cp "$qt/licenses/Qt-LGPL-3.0.txt" "$qt/licenses/GPL-3.0.txt" "$folder/licenses/"
cp "$qt_notice" "$folder/licenses/Qt-sources.txt"
/usr/bin/python3 "$src/packaging/windows/third_party_notices.py" \
    "$qt/licenses/qt-attributions.json" "$folder/licenses/Qt-third-party"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licenses/GCC-runtime-copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$folder/licenses/MinGW-w64-copyright.txt"

# What goes in is set here, whatever the builder's umask made of it.
find "$folder" -type d -exec chmod 0755 {} +
find "$folder" -type f -exec chmod 0644 {} +

# The zip: every entry with the time SOURCE_DATE_EPOCH, in UTC, without the
# extra fields of owners and Unix times, in bytewise order.
find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$out" && rm -f "$name.zip" && find Ringlatch_1 | sort | zip -q -X -9 "$name.zip" -@)

# The installer puts the files above in place in bytewise order (not in the
# order the file system lists them), and the uninstaller removes exactly them,
# then their folders.
install_nsh=$out/install-files.nsh files_nsh=$out/uninstall-files.nsh
(
    cd "$folder"
    find . -type f | sort | while read -r file; do
        dir=$(dirname "${file#./}")
        [ "$dir" = . ] && dir= || dir=\\${dir//\//\\}
        echo "    SetOutPath \"\$INSTDIR$dir\""
        echo "    File \"$folder/${file#./}\""
    done
    echo '    SetOutPath "$INSTDIR"'
) >"$install_nsh"
(
    cd "$folder"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|^|    Delete "$INSTDIR\\|; s|$|"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|    RMDir "$INSTDIR\\|; s|$|"|'
) >"$files_nsh"
# The uninstaller NSIS writes at compile time is signed there and kept
# beside the packages: the installer writes it unchanged at install time.
uninstaller_done=$out/uninstaller-done.sh
cat >"$uninstaller_done" <<DONE
#!/usr/bin/env bash
set -euo pipefail
$(declare -f sign)
export SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH
/usr/bin/python3 "$src/packaging/windows/pe_checksum.py" "\$1"
sign "\$1"
cp "\$1" "$out/Uninstall.exe"
DONE
chmod +x "$uninstaller_done"
# What the files hold, not what the file system gives them.
size_kb=$(find "$folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')
makensis -V2 -NOCD -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_NUMBERS="$version_numbers" \
    -DICON="$src/resources/ringlatch.ico" -DSIZE_KB="$size_kb" -DINSTALL_NSH="$install_nsh" \
    -DFILES_NSH="$files_nsh" -DUNINSTALLER_DONE="$uninstaller_done" \
    -DOUTFILE="$out/Ringlatch_1-$version-setup.exe" \
    "$src/packaging/windows/ringlatch.nsi"
[ -f "$out/Uninstall.exe" ] || { echo "make-packages.sh: NSIS did not hand over the uninstaller" >&2; exit 1; }
/usr/bin/python3 "$src/packaging/windows/pe_checksum.py" "$out/Ringlatch_1-$version-setup.exe"
sign "$out/Ringlatch_1-$version-setup.exe"

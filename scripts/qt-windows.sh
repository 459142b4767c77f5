# Qt 6.4.2 for Windows, cross-built with MinGW-w64 from the sources beside the
# project and kept in a cache outside the source tree. Sourced by
# scripts/windows and scripts/test.
# shellcheck shell=bash

# What cross-building, packaging and running the Windows program needs.
WINDOWS_PACKAGES=(cmake ninja-build qt6-base-dev qt6-serialport-dev qt6-svg-dev libgl-dev
                  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64 nsis zip unzip python3 python3-pefile
                  dpkg-dev patch)

QT_CACHE=${RINGLATCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ringlatch}
QT_TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake

# Qt for Windows is built from Debian 12's own source packages, the very
# sources of the Qt that the Linux program runs on, with Debian's patches.
# Their files are pinned by SHA-256 in packaging/windows/qt-sources.sha256.
QT_DEBIAN_PACKAGES=(qt6-base=6.4.2+dfsg-10 qt6-serialport=6.4.2-2 qt6-svg=6.4.2-2)
QT_SOURCE_SUMS=$ROOT/packaging/windows/qt-sources.sha256
# Debian's patches that are not applied, as "package/patch: reason".
QT_PATCHES_LEFT_OUT=()
# A folder given by the user that holds the three source packages (.dsc and
# tarballs), for machines whose apt cannot reach Debian's source archive.
QT_GIVEN_SOURCES=${RINGLATCH_QT_SOURCES:-}
# Where a Debian source package's files cannot be had at all, the same Qt
# release's upstream tarball stands in for that module, pinned by its own
# checksum in packaging/windows/qt-stand-ins with where it was made; the
# source notice in the packages says which module that was, where its tarball
# came from, and its checksum. RINGLATCH_QT_STAND_INS names another folder
# that holds them.
QT_STAND_IN_DIR=${RINGLATCH_QT_STAND_INS:-$ROOT/../shared/third_party/qt-6.4.2}
QT_STAND_IN_LIST=$ROOT/packaging/windows/qt-stand-ins

# A minimal Qt: release, shared, Core/Gui/Widgets/Test, the windows platform
# plugin, bundled third-party libraries. Tablet input is off because the
# tarball lacks src/3rdparty/wintab; Direct2D and DirectWrite 3 are off
# together because qwindows.dll does not link with only the first off (the
# window's fonts are drawn by Qt's FreeType engine either way).
QT_BASE_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
    -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF
)

# Where Qt is built and installed, and where builds find it: a fixed folder,
# not the cache's, which only keeps a copy. GNU ld orders a DLL's imports by
# the path of each import library (the .idata sections are sorted by file
# name), so Qt's libraries in /root/.cache came before MinGW's own in /usr, and
# in /work/cache after them: two caches gave Qt DLLs, and a program linked
# against them, with the same imports in another order. Under /tmp, Qt always
# comes first. A link would not do: Qt's CMake files follow links to the real
# folder. Part of the cache key, so that an install made before this rule is
# built again.
QT_PLACE=/tmp/ringlatch-qt
# The files Qt embeds (rcc's resources) carry this time, not their own: the
# date of the Debian release of qtbase that is built.
QT_RESOURCE_TIME="qtbase's debian/changelog"
# The build folder's path (which holds the builder's user ID and the cache
# key) is left out of what the compilers write: Qt Widgets named two of its
# sources by their absolute paths, so that a builder other than root got other
# bytes. Also in the cache key, so that an install made before is built again.
QT_PATH_MAP="-ffile-prefix-map=<build folder>/="
# The CMake targets whose objects ship (the bundled libraries they link come
# with them): what Qt's records of third-party code are matched against.
QT_SHIPPED_TARGETS=Core,Gui,Widgets,QWindowsIntegrationPlugin,QWindowsVistaStylePlugin,SerialPort,Svg

# The cache key: the pinned sources, the stand-ins that were used in place of
# Debian's packages, the patches left out, the options and the toolchain, so
# any change to how Qt is built gives a new install; also a machine that can
# get Debian's package for a module later, where it once used a stand-in.
# Needs QT_SOURCE_KIND (fetch_qt_sources).
qt_windows_key() {
    local name sum file
    {
        cat "$QT_SOURCE_SUMS"
        while read -r name sum file _; do
            [ "${QT_SOURCE_KIND[$name]}" != upstream ] || echo "$name $sum $file"
        done < <(qt_stand_ins)
        printf '%s\n' "${QT_PATCHES_LEFT_OUT[@]}" "${QT_BASE_OPTIONS[@]}" \
            "QT_PLACE=$QT_PLACE" "QT_RESOURCE_TIME=$QT_RESOURCE_TIME" "QT_PATH_MAP=$QT_PATH_MAP" \
            "QT_SHIPPED_TARGETS=$QT_SHIPPED_TARGETS"
        cat "$ROOT/scripts/qt_attributions.py"
        cat "$QT_TOOLCHAIN"
    } | sha256sum | cut -c1-16
}

QT_SOURCE_CACHE=$QT_CACHE/qt-sources

# Sets QT_WINDOWS_PREFIX, the install of Qt for Windows for the sources that
# can be had now (fetched if need be), or for a stand-in that is not beside
# the clone where the cache already holds that install; fails, saying why,
# when neither.
# QT_WINDOWS_PLACE is the fixed folder that builds use, a copy of it.
QT_WINDOWS_PREFIX=
QT_WINDOWS_PLACE=
select_qt_windows() {
    [ -z "$QT_WINDOWS_PREFIX" ] || return 0
    fetch_qt_sources || return 1
    local name
    name=qt-6.4.2-mingw64-$(qt_windows_key)
    QT_WINDOWS_PREFIX=$QT_CACHE/$name
    QT_WINDOWS_PLACE=$QT_PLACE-$(id -u)-$name
    if [ ${#QT_SOURCES_MISSING[@]} -gt 0 ] && [ ! -f "$QT_WINDOWS_PREFIX/.complete" ]; then
        QT_WINDOWS_PREFIX=
        qt_sources_missing_message "${QT_SOURCES_MISSING[@]}"
        return 1
    fi
}

# Copies the cache's install to QT_WINDOWS_PLACE unless a complete copy is
# there (the folder's name holds the key).
place_qt_windows() {
    [ ! -f "$QT_WINDOWS_PLACE/.complete" ] || return 0
    rm -rf "$QT_WINDOWS_PLACE" "$QT_WINDOWS_PLACE.part"
    cp -a "$QT_WINDOWS_PREFIX" "$QT_WINDOWS_PLACE.part" &&
        mv "$QT_WINDOWS_PLACE.part" "$QT_WINDOWS_PLACE"
}

# apt's own configuration for fetching source packages: a deb-src entry for
# every Debian archive and suite the machine's apt already uses, with lists and
# downloads kept in the cache; the machine's apt setup is left as it is.
qt_source_apt_config() {
    local apt=$QT_CACHE/apt
    mkdir -p "$apt/lists/partial" "$apt/archives/partial"
    apt-get indextargets --format '$(ORIGIN) $(CREATED_BY) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
        awk '$1 == "Debian" && $2 == "Packages" { print "deb-src", $3, $4, $5 }' |
        sort -u >"$apt/sources.list"
    cat >"$apt/apt.conf" <<CONF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/none";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt";
Dir::Cache::Archives "$apt/archives";
APT::Sandbox::User "root";
CONF
    echo "$apt/apt.conf"
}

# The files of one source package as the sums file names them.
qt_source_files() {
    local name=${1%%=*}
    awk -v p="${name}_" 'index($2, p) == 1 { print $2 }' "$QT_SOURCE_SUMS"
}

# True when every file of the package is in the folder with its pinned sum.
qt_source_complete() {
    local package=$1 dir=$2 file
    for file in $(qt_source_files "$package"); do
        [ -f "$dir/$file" ] || return 1
        grep -F "  $file" "$QT_SOURCE_SUMS" | (cd "$dir" && sha256sum --quiet -c -) || return 1
    done
}

# Makes QT_SOURCE_CACHE hold each Debian source package, from the folder the
# user gave or from Debian's archive through apt, and checks every file
# against its pinned sum. Sets QT_SOURCE_KIND[package] to "debian" or, where
# the package cannot be had and an upstream stand-in is pinned, "upstream".
# A stand-in that is not there either (no ../shared beside the clone) is
# listed in QT_SOURCES_MISSING: an install in the cache built from it still
# serves (select_qt_windows decides). Stops at once, before anything is built,
# when a package has neither.
declare -A QT_SOURCE_KIND=()
QT_SOURCES_MISSING=()
fetch_qt_sources() {
    mkdir -p "$QT_SOURCE_CACHE"
    local package missing=() config=""
    QT_SOURCES_MISSING=()
    for package in "${QT_DEBIAN_PACKAGES[@]}"; do
        local name=${package%%=*}
        if [ -n "$QT_GIVEN_SOURCES" ] && qt_source_complete "$package" "$QT_GIVEN_SOURCES"; then
            local file
            for file in $(qt_source_files "$package"); do
                cp "$QT_GIVEN_SOURCES/$file" "$QT_SOURCE_CACHE/"
            done
        fi
        if ! qt_source_complete "$package" "$QT_SOURCE_CACHE"; then
            [ -n "$config" ] || {
                config=$(qt_source_apt_config)
                APT_CONFIG=$config apt-get update -qq >"$QT_CACHE/apt/update.log" 2>&1 || true
            }
            (cd "$QT_SOURCE_CACHE" &&
                APT_CONFIG=$config apt-get source --download-only -qq "$package") \
                >"$QT_CACHE/apt/source-$name.log" 2>&1 || true
        fi
        if qt_source_complete "$package" "$QT_SOURCE_CACHE"; then
            QT_SOURCE_KIND[$name]=debian
        elif qt_stand_in "$name" >/dev/null; then
            QT_SOURCE_KIND[$name]=upstream
            echo "Qt for Windows: Debian's $package cannot be had from this machine's apt" \
                "sources; the upstream release $(qt_stand_in "$name") stands in for it" >&2
        elif qt_stand_in_entry "$name" >/dev/null; then
            QT_SOURCE_KIND[$name]=upstream
            QT_SOURCES_MISSING+=("$package")
        else
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    qt_sources_missing_message "${missing[@]}"
    return 1
}

# Says which of Debian's source packages cannot be had, and how to give them.
qt_sources_missing_message() {
    cat >&2 <<MSG
Qt for Windows cannot be built: Debian's source packages $*
cannot be had from this machine's apt sources (deb-src of the archives in
$(paste -sd';' "$QT_CACHE/apt/sources.list" 2>/dev/null); see $QT_CACHE/apt/).
Give them another way: put their .dsc, .orig.tar.xz and .debian.tar.xz files
(as listed in packaging/windows/qt-sources.sha256) in a folder and run again with
RINGLATCH_QT_SOURCES=/that/folder.
MSG
}

# Prints the path of a module's upstream stand-in if it is there with its sum:
# beside the clone, or kept in the cache from a run that had it there (a
# release must be able to ship the very archive Qt was built from).
qt_stand_in() {
    local entry sum file dir
    entry=$(qt_stand_in_entry "$1") || return 1
    read -r sum file _ <<<"$entry"
    for dir in "$QT_STAND_IN_DIR" "$QT_SOURCE_CACHE"; do
        [ -f "$dir/$file" ] || continue
        echo "$sum  $dir/$file" | sha256sum --quiet -c - 2>/dev/null || continue
        if [ "$dir" != "$QT_SOURCE_CACHE" ] && [ ! -f "$QT_SOURCE_CACHE/$file" ]; then
            mkdir -p "$QT_SOURCE_CACHE"
            cp "$dir/$file" "$QT_SOURCE_CACHE/$file.part" && mv "$QT_SOURCE_CACHE/$file.part" "$QT_SOURCE_CACHE/$file"
        fi
        echo "$dir/$file"
        return 0
    done
    return 1
}

# The pinned stand-ins, one a line: PACKAGE SHA256 TARBALL REPOSITORY TAG.
qt_stand_ins() {
    grep -v '^#' "$QT_STAND_IN_LIST"
}

# A module's pinned stand-in, as "SHA256 TARBALL REPOSITORY TAG"; fails for a
# module without one.
qt_stand_in_entry() {
    local name rest
    while read -r name rest; do
        [ "$name" != "$1" ] || { echo "$rest"; return 0; }
    done < <(qt_stand_ins)
    return 1
}

# Unpacks one module's sources into DEST: Debian's package with its patches
# (less those left out), or the upstream stand-in as it is. Prints the names
# of the patches applied, one a line.
unpack_qt_module() {
    local name=$1 dest=$2
    rm -rf "$dest"
    if [ "${QT_SOURCE_KIND[$name]}" = upstream ]; then
        mkdir -p "$dest"
        tar -C "$dest" --strip-components=1 -xf "$(qt_stand_in "$name")"
        return 0
    fi
    local dsc
    dsc=$(qt_source_files "$name" | grep '\.dsc$')
    # The checksums above stand for the signature.
    dpkg-source --no-check --skip-patches -x "$QT_SOURCE_CACHE/$dsc" "$dest" >/dev/null
    local patch
    for patch in $(qt_patches_applied "$name"); do
        patch -d "$dest" -p1 -s --no-backup-if-mismatch <"$dest/debian/patches/${patch#*/}" >&2 || {
            echo "Qt for Windows: Debian's patch $patch does not apply" >&2
            return 1
        }
        echo "$patch"
    done
}

# The patches of Debian's source package that the build applies, as
# "package/patch", one a line: those of its series, less those left out.
qt_patches_applied() {
    local name=$1 debian_tar patch
    debian_tar=$QT_SOURCE_CACHE/$(qt_source_files "$name" | grep '\.debian\.tar\.xz$')
    for patch in $(tar -xOf "$debian_tar" debian/patches/series 2>/dev/null | sed 's/#.*//'); do
        printf '%s\n' "${QT_PATCHES_LEFT_OUT[@]}" | grep -q "^$name/$patch:" || echo "$name/$patch"
    done
}

# The record of Qt for Windows' sources, a line a fact: what the notice in
# the packages and the bill of materials are both written from.
#   module NAME debian|upstream PACKAGE=VERSION
#   file NAME SHA256 FILE          (the source files used)
#   patch NAME PATCH               (Debian's patches applied, in order)
#   origin NAME REPOSITORY TAG     (where a stand-in was made)
#   left-out NAME/PATCH: REASON    (Debian's patches not applied)
#   option OPTION                  (how qtbase was configured)
# Needs QT_SOURCE_KIND (fetch_qt_sources).
write_qt_source_record() {
    local out=$1 package name sum file repository tag patch option
    {
        for package in "${QT_DEBIAN_PACKAGES[@]}"; do
            name=${package%%=*}
            echo "module $name ${QT_SOURCE_KIND[$name]} $package"
            if [ "${QT_SOURCE_KIND[$name]}" = upstream ]; then
                read -r sum file repository tag <<<"$(qt_stand_in_entry "$name")"
                echo "file $name $sum $file"
                echo "origin $name $repository $tag"
            else
                grep -F "  ${name}_" "$QT_SOURCE_SUMS" | while read -r sum file; do
                    echo "file $name $sum $file"
                done
                for patch in $(qt_patches_applied "$name"); do
                    echo "patch $name ${patch#*/}"
                done
            fi
        done
        for patch in "${QT_PATCHES_LEFT_OUT[@]}"; do
            echo "left-out $patch"
        done
        for option in "${QT_BASE_OPTIONS[@]}"; do
            echo "option $option"
        done
    } >"$out"
}

# What the Windows packages say of Qt, so that a user can get its exact source
# (LGPL 3, section 4), written from the record: for each module the Debian
# source package with the SHA-256 of its files and the patches applied, or the
# upstream tarball that stood in for it with where it came from and its
# SHA-256; and the options.
#   write_qt_source_notice RECORD OUT
write_qt_source_notice() {
    local record=$1 out=$2 fact name rest modules=() left_out=() options=()
    local -A kind=() package=() files=() tarball=() patches=() origin=()
    while read -r fact name rest; do
        case $fact in
        module)
            modules+=("$name")
            kind[$name]=${rest%% *}
            package[$name]=${rest#* }
            # A module without files, patches or origin in the record (a
            # Debian package with no patches) prints none.
            files[$name]='' tarball[$name]='' patches[$name]='' origin[$name]=''
            ;;
        file)
            files[$name]+="    ${rest% *}  ${rest#* }"$'\n'
            tarball[$name]=${rest#* }
            ;;
        patch) patches[$name]+="    $name/$rest"$'\n' ;;
        origin) origin[$name]=$rest ;;
        left-out) left_out+=("$name${rest:+ $rest}") ;;
        option) options+=("$name${rest:+ $rest}") ;;
        esac
    done <"$record"
    {
        echo "Qt 6.4.2 in this program was built for Windows with MinGW-w64 from the"
        echo "sources below."
        for name in "${modules[@]}"; do
            echo
            if [ "${kind[$name]}" = upstream ]; then
                echo "$name: Qt's release tarball ${tarball[$name]}, unmodified, made"
                echo "  from the tag ${origin[$name]#* } of Qt's public repository"
                echo "  ${origin[$name]% *}."
                echo "  Debian 12's source package ${package[$name]/=/ } was not available to the"
                echo "  build; this tarball stood in for it, and no Debian patch was applied."
                echo "  SHA-256:"
                printf '%s' "${files[$name]}"
            else
                echo "$name: Debian 12 (bookworm) source package ${package[$name]/=/ }, as published"
                echo "  in Debian's archive (apt-get source ${package[$name]})."
                echo "  SHA-256 of its files:"
                printf '%s' "${files[$name]}"
                echo "  Debian's patches applied:"
                printf '%s' "${patches[$name]}"
            fi
        done
        echo
        echo "Debian's patches left out:"
        if [ ${#left_out[@]} -eq 0 ]; then
            echo "  none"
        else
            printf '  %s\n' "${left_out[@]}"
        fi
        echo
        echo "qtbase was configured with CMake and these options (Qt Serial Port and"
        echo "Qt SVG with Qt's qt-cmake and no options):"
        printf '  %s\n' "${options[@]}"
        echo
        echo "The licences are in Qt-LGPL-3.0.txt and GPL-3.0.txt beside this file."
    } >"$out"
}

# The corresponding source of Qt for Windows, as the LGPL asks of the Windows
# packages, in one archive: for each module the files it was built from
# (Debian's source package as downloaded, with Debian's patches as files
# beside it, or the archive that stood in for it), the notice and record of
# them, and how it was built (these scripts, the toolchain file, the pinned
# sums, and a README). Reproducible: sorted, with fixed owners, modes and
# times.
#   write_qt_source_archive OUT.tar
write_qt_source_archive() {
    local out=$1 stage package name file
    stage=$(mktemp -d)
    local top=$stage/qt-6.4.2-sources
    mkdir -p "$top/build"
    for package in "${QT_DEBIAN_PACKAGES[@]}"; do
        name=${package%%=*}
        mkdir -p "$top/$name"
        if [ "${QT_SOURCE_KIND[$name]}" = upstream ]; then
            cp "$(qt_stand_in "$name")" "$top/$name/"
        else
            for file in $(qt_source_files "$name"); do
                cp "$QT_SOURCE_CACHE/$file" "$top/$name/"
            done
            mkdir -p "$top/$name/patches-applied"
            local debian_tar patch
            debian_tar=$QT_SOURCE_CACHE/$(qt_source_files "$name" | grep '\.debian\.tar\.xz$')
            for patch in $(qt_patches_applied "$name"); do
                tar -xOf "$debian_tar" "debian/patches/${patch#*/}" >"$top/$name/patches-applied/${patch#*/}"
            done
        fi
    done
    write_qt_source_record "$top/qt-sources.record"
    write_qt_source_notice "$top/qt-sources.record" "$top/Qt-sources.txt"
    cp "$ROOT/scripts/qt-windows.sh" "$ROOT/scripts/qt_attributions.py" "$ROOT/scripts/lib.sh" \
        "$QT_TOOLCHAIN" "$QT_SOURCE_SUMS" "$QT_STAND_IN_LIST" "$top/build/"
    cat >"$top/README.txt" <<README
Qt 6.4.2 for Windows, as carried by the Ringlatch_1 packages: its sources
and how it was built.

Qt-sources.txt names the sources of each module (Debian 12's source package
with the patches applied, or the archive that stood in for it) and the
options qtbase was configured with. Each module's folder holds those files
as they were downloaded; patches-applied/ holds Debian's patches that were
applied, in the order of debian/patches/series (they are also inside the
.debian.tar.xz).

To build the same Qt on Debian 12 (amd64), with the packages named in
build/qt-windows.sh (WINDOWS_PACKAGES) installed: unpack a Debian source
package with "dpkg-source -x NAME.dsc" (which applies its patches), or an
archive with "tar -xf"; configure qtbase with CMake, the toolchain file
build/mingw-w64-x86_64.cmake, -DQT_HOST_PATH=/usr and the options in
Qt-sources.txt; build and install it; then configure Qt Serial Port and Qt
SVG with that install's bin/qt-cmake and build and install them. The
function ensure_qt_windows in build/qt-windows.sh does exactly that.

A Qt built so, or one changed from it, replaces the Qt DLLs beside
Ringlatch_1.exe (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, Qt6SerialPort.dll,
Qt6Svg.dll, platforms/qwindows.dll, styles/qwindowsvistastyle.dll).
README
    find "$top" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    tar -C "$stage" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mode='u=rwX,go=rX' --mtime="@$SOURCE_DATE_EPOCH" -cf "$out" qt-6.4.2-sources
    rm -rf "$stage"
}

# Qt's own cross-building CMake. The toolchain it chains to is named each time:
# the one recorded in the install may be in a clone that is gone.
qt_cmake() {
    "$QT_WINDOWS_PLACE/bin/qt-cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$QT_TOOLCHAIN" "$@"
}

# Runs a CMake configure step with its output in a log, shown when it fails.
#   configure_logged LOG COMMAND…
configure_logged() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || {
        tail -40 "$log" >&2
        return 1
    }
}

# Runs ninja in a build folder and prints its progress every ten per cent.
qt_ninja() {
    local label=$1 dir=$2
    shift 2
    ninja -C "$dir" "$@" | awk -v label="$label" '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), n, "/")
            pct = int(100 * n[1] / n[2])
            if (pct >= next_pct) { printf "%s: %d%% (%d of %d)\n", label, pct, n[1], n[2]; fflush(); next_pct = pct - pct % 10 + 10 }
            next
        }
        /^FAILED:| error: / { print; fflush() }'
    return "${PIPESTATUS[0]}"
}

# Before anything is built: Qt for Windows is in the cache, or its sources can
# be had (a run that would fail at the end fails at the start instead).
check_qt_windows_sources() {
    select_qt_windows
}

# Builds qtbase, Qt Serial Port and Qt SVG into QT_WINDOWS_PLACE, and keeps a
# copy in the cache (QT_WINDOWS_PREFIX), unless the cache already has them; the
# build trees are deleted once installed. The install's licenses/ folder
# carries Qt's licences and the source notice.
ensure_qt_windows() {
    select_qt_windows || return 1
    if [ -f "$QT_WINDOWS_PREFIX/.complete" ]; then
        echo "Qt for Windows: cached in $QT_WINDOWS_PREFIX" >&2
        place_qt_windows
        return
    fi
    echo "Qt for Windows: building into $QT_WINDOWS_PREFIX (10 to 25 minutes on 2 cores)" >&2
    local started=$SECONDS
    local work=$QT_WINDOWS_PLACE.build place=$QT_WINDOWS_PLACE
    rm -rf "$work" "$place" "$QT_WINDOWS_PREFIX"
    mkdir -p "$work"
    local name
    for name in qt6-base qt6-serialport qt6-svg; do
        unpack_qt_module "$name" "$work/$name" >/dev/null || return 1
    done
    local -x SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$work/qt6-base/debian/changelog" -STimestamp) ||
        return 1
    local path_map=(-DCMAKE_C_FLAGS="-ffile-prefix-map=$work/=" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$work/=")
    configure_logged "$work/qtbase-configure.log" \
        cmake -S "$work/qt6-base" -B "$work/qtbase-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$QT_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$place" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${path_map[@]}" "${QT_BASE_OPTIONS[@]}" || return 1
    qt_ninja "Qt for Windows: qtbase" "$work/qtbase-build"
    ninja -C "$work/qtbase-build" -t deps >"$work/qtbase-build/deps.txt"
    cmake --install "$work/qtbase-build" >/dev/null
    for name in qt6-serialport qt6-svg; do
        configure_logged "$work/$name-configure.log" \
            qt_cmake -S "$work/$name" -B "$work/$name-build" -G Ninja "${path_map[@]}" ||
            return 1
        qt_ninja "Qt for Windows: $name" "$work/$name-build"
        ninja -C "$work/$name-build" -t deps >"$work/$name-build/deps.txt"
        cmake --install "$work/$name-build" >/dev/null
    done
    mkdir -p "$place/licenses"
    cp "$work/qt6-base/LICENSES/LGPL-3.0-only.txt" "$place/licenses/Qt-LGPL-3.0.txt"
    cp "$work/qt6-base/LICENSES/GPL-3.0-only.txt" "$place/licenses/GPL-3.0.txt"
    # The third-party code Qt carries, by Qt's own records of it, as far as
    # the shipped libraries were compiled from it.
    /usr/bin/python3 "$ROOT/scripts/qt_attributions.py" "$place/licenses/qt-attributions.json" \
        "$QT_SHIPPED_TARGETS" "qtbase=$work/qt6-base:$work/qtbase-build" \
        "qtserialport=$work/qt6-serialport:$work/qt6-serialport-build" \
        "qtsvg=$work/qt6-svg:$work/qt6-svg-build" || return 1
    write_qt_source_record "$work/qt-sources.record"
    write_qt_source_notice "$work/qt-sources.record" "$place/licenses/Qt-sources.txt"
    rm -rf "$work"
    touch "$place/.complete"
    mkdir -p "$QT_CACHE"
    rm -rf "$QT_WINDOWS_PREFIX.part"
    cp -a "$place" "$QT_WINDOWS_PREFIX.part" && mv "$QT_WINDOWS_PREFIX.part" "$QT_WINDOWS_PREFIX"
    echo "Qt for Windows: built in $((SECONDS - started)) s" >&2
}

# Cross-builds the project with one of the Windows presets (build-windows with
# warnings as errors by default, and any further CMake arguments given), and
# makes the program folder, the zip and the installer there. Their source
# notice for Qt is written afresh beside them: an install cached by an older
# checkout may carry an older one.
#   build_windows [PRESET] [-DNAME=VALUE…]
build_windows() {
    local preset=windows
    case "${1:-}" in -D*|"") ;; *) preset=$1; shift ;; esac
    local dir=$ROOT/build-$preset
    [ "$preset" != windows ] || dir=$ROOT/build-windows
    mkdir -p "$dir"
    # A build folder configured with another Qt for Windows (an older cache
    # key) would go on using it: CMake keeps the toolchain and Qt it found.
    if [ -f "$dir/CMakeCache.txt" ] &&
        ! grep -q "^Qt6_DIR:PATH=$QT_WINDOWS_PLACE/" "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    write_qt_source_record "$dir/qt-sources.record"
    write_qt_source_notice "$dir/qt-sources.record" "$dir/Qt-sources.txt"
    place_qt_windows || return 1
    RINGLATCH_QT_WINDOWS=$QT_WINDOWS_PLACE build_preset "$preset" \
        -DRINGLATCH_QT_SOURCE_NOTICE="$dir/Qt-sources.txt" "$@"
    cmake --build "$dir" --target windows_packages
}

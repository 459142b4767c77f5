# Shared by scripts/run and scripts/test: package installation and the build.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Every time written into what the builds make is this one (the last commit's,
# unless the caller set it), so that two builds of one commit give the same bytes.
# The commit goes with it, where the tree knows it (the bill of materials and
# the .buildinfo name it).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    RINGLATCH_SOURCE_COMMIT=$("$ROOT/scripts/source-date-epoch" --commit)
fi
SOURCE_DATE_EPOCH=$("$ROOT/scripts/source-date-epoch")
export SOURCE_DATE_EPOCH RINGLATCH_SOURCE_COMMIT=${RINGLATCH_SOURCE_COMMIT:-}

# What building the program needs on Debian 12.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-svg-dev
                libgl-dev qt6-qpa-plugins)

# Installs the named Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# Configures with one of CMakePresets.json's presets (and any extra CMake
# arguments) and builds it, or only the targets named after "--target".
#   build_preset PRESET [-DNAME=VALUE…] [--target TARGET…]
build_preset() {
    local preset=$1
    shift
    local configure=() build=()
    while [ $# -gt 0 ] && [ "$1" != --target ]; do
        configure+=("$1")
        shift
    done
    build=("$@")
    (cd "$ROOT" && cmake --preset "$preset" "${configure[@]}" >/dev/null)
    (cd "$ROOT" && cmake --build --preset "$preset" --parallel "$(nproc)" "${build[@]}")
}

# Debian's hardening flags for a release build (stack protector, fortify,
# full RELRO with BIND_NOW), as dpkg-buildflags gives them: CPPFLAGS, CFLAGS,
# CXXFLAGS or LDFLAGS. Not the build path: dpkg's fixfilepath and fixdebugpath
# would write the folder the release is made in into the flags; the project
# maps its paths away itself.
hardening_flags() {
    DEB_BUILD_MAINT_OPTIONS='hardening=+all reproducible=-fixfilepath,-fixdebugpath' \
        dpkg-buildflags --get "$1"
}

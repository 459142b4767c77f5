#!/usr/bin/env bash
# What ships is rebuilt byte for byte, proved the way Debian's
# reproducible-builds effort proves it: reprotest (Debian's package) runs
# scripts/release twice on a copy of the source tree, the second time with
# everything it knows how to vary varied: the environment, the build path,
# the user and group (a user of its own, ringlatch-builder), the umask, the
# time zone, the locale, the host and domain name, the kernel version the
# build sees, ASLR, the number of CPUs, HOME, PATH, the order in which a
# folder lists its files (disorderfs) and the time (faketime). Every file of
# dist/ must be the same bytes; a file that differs is named and diffoscope
# shows where. Both builds read Qt for Windows from a copy of the cache that
# either user may use, and write down the tools they were made with (the
# .buildinfo record), so a difference of tools shows there first.
#   reprotest.sh SOURCE_TREE STORE_DIR
# STORE_DIR keeps the first build's dist/ and uninstaller (STORE_DIR/control/source-root/)
# for the release checks.
set -euo pipefail
root=$(cd "$1" && pwd)
store=$2
builder=ringlatch-builder

work=$(mktemp -d /tmp/ringlatch-reprotest.XXXXXX)
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 0755 "$work"

# The tree as it is now, committed or not, without build folders or dist/.
tree=$work/source
mkdir -p "$tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
epoch=$("$root/scripts/source-date-epoch")
commit=$("$root/scripts/source-date-epoch" --commit)

# Qt for Windows and the sources it was built from, for either user.
qt=$(
    source "$root/scripts/lib.sh"
    source "$root/scripts/qt-windows.sh"
    select_qt_windows >&2
    echo "$QT_WINDOWS_PREFIX"
)
cache=$work/cache
mkdir -p "$cache"
cp -a "$qt" "$cache/"
cp -a "$(dirname "$qt")/qt-sources" "$cache/"
chmod -R a+rwX "$cache"

id "$builder" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$builder"

# reprotest 0.7.23 names the host to sudo ("sudo -h localhost ..."), which
# Debian 12's sudo takes only when listing privileges: a sudo first on the
# PATH leaves that out.
mkdir -p "$work/bin"
cat >"$work/bin/sudo" <<'SUDO'
#!/bin/sh
if [ "$1" = -h ] && [ "$2" = localhost ]; then shift 2; fi
exec /usr/bin/sudo "$@"
SUDO
chmod 0755 "$work/bin/sudo"
export PATH=$work/bin:$PATH

rm -rf "$store"
status=0
started=$SECONDS
# Each build may leave files in the shared cache that the other user must
# read and change (apt's lists of the sources it tries again).
reprotest --verbosity 1 --store-dir "$store" \
    --variations +all --vary "user_group.available+=$builder:$builder" --vary domain_host.use_sudo=1 \
    --testbed-build-pre "chmod -R a+rwX '$cache'" \
    --diffoscope-arg=--text=- --diffoscope-arg=--max-text-report-size=200000 \
    -c "SOURCE_DATE_EPOCH=$epoch RINGLATCH_SOURCE_COMMIT=$commit RINGLATCH_CACHE=$cache scripts/release >release.log 2>&1 || { tail -40 release.log; exit 1; }" \
    "$tree" 'dist/* build-release-windows/Uninstall.exe' >"$work/reprotest.log" 2>&1 || status=$?
echo "# reprotest: two releases in $((SECONDS - started)) s"
if [ "$status" -ne 0 ]; then
    grep -v '^\s*$' "$work/reprotest.log" | tail -200 >&2
    echo "FAIL: the two releases differ (or one failed); see above" >&2
    exit 1
fi
sed -n '/^Reproduction successful/,$p' "$work/reprotest.log"
for file in "$store"/control/source-root/dist/* "$store"/control/source-root/build-release-windows/Uninstall.exe; do
    echo "ok - $(basename "$file") is the same bytes in both builds: $(sha256sum <"$file" | cut -c1-16)"
done

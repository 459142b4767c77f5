#!/usr/bin/env bash
# Runs one of Wine's commands (wine, wineserver, wineboot) from the Debian 13
# chroot $RINGLATCH_WINE_ROOT (made by scripts/wine-windows.sh), in a mount
# namespace of its own that ends with the command. In there /dev, /proc, /sys,
# /tmp and the folders named in $WINE_SHARED (separated by ":") are the
# host's, at the same paths, so a path, an X display or a pseudo-terminal
# means the same to Wine as to the test that drives it. $WINE_PRELOAD, when
# set, is preloaded into Wine and never into the host's tools.
#   wine_chroot.sh COMMAND [ARGS...]
set -euo pipefail
[ -f "${RINGLATCH_WINE_ROOT:-}/.complete" ] || {
    echo "wine_chroot.sh: no Wine chroot at '${RINGLATCH_WINE_ROOT:-}'" >&2
    exit 1
}
exec unshare --mount --propagation private bash -c '
    set -e
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --rbind /tmp "$root/tmp"
    IFS=: read -ra shared <<<"${WINE_SHARED:-}"
    for dir in "${shared[@]}"; do
        [ -n "$dir" ] && [ -d "$dir" ] || continue
        mkdir -p "$root$dir"
        mount --rbind "$dir" "$root$dir"
    done
    # chroot starts in its /: back to the folder the command was run in, if
    # Wine sees it.
    exec chroot "$root" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin \
        ${WINE_PRELOAD:+LD_PRELOAD="$WINE_PRELOAD"} sh -c '\''cd "$0" 2>/dev/null || cd /; exec "$@"'\'' "$PWD" "$@"
' wine_chroot "$RINGLATCH_WINE_ROOT" "$@"

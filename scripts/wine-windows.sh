# Wine 10 for the Windows tests: Debian 13's Wine in a chroot made with
# debootstrap from the machine's own Debian mirror, kept in a cache outside
# the source tree. Debian 12's Wine 8.0 never tells the stock Qt Serial Port
# of received bytes on a pseudo-terminal; Wine 10 does, so the tests run the
# shipped DLLs as they are. Sourced by scripts/test; needs root (debootstrap,
# chroot).
# shellcheck shell=bash

# What the host needs to make the chroot and to run the Windows tests there.
WINE_TEST_PACKAGES=(debootstrap gcc libc6-dev xvfb xauth xdotool xclip x11-utils imagemagick
                    python3)

WINE_CACHE=${RINGLATCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ringlatch}
WINE_SUITE=trixie
# Only what Wine needs: Xvfb, xdotool and the rest of the rig run on the host.
WINE_CHROOT_PACKAGES=(wine wine64)

# The cache key: the suite, the packages and the way the chroot is made.
wine_windows_key() {
    {
        echo "$WINE_SUITE"
        printf '%s\n' "${WINE_CHROOT_PACKAGES[@]}"
        declare -f make_wine_chroot
    } | sha256sum | cut -c1-16
}

# The Debian archive the machine's apt already uses for its own release.
debian_mirror() {
    apt-get indextargets --format '$(ORIGIN) $(CREATED_BY) $(REPO_URI) $(RELEASE)' |
        awk '$1 == "Debian" && $2 == "Packages" && $4 !~ /[-\/]/ { print $3; exit }'
}

# debootstrap, then Wine from the same archive with apt inside the chroot,
# then the package cache cleaned. Both run in mount namespaces of their own,
# so whatever they mount in the chroot (/proc, /dev …) goes with them, even
# when they are stopped halfway.
make_wine_chroot() {
    local dir=$1 mirror=$2
    unshare --mount --propagation private \
        debootstrap --variant=minbase "$WINE_SUITE" "$dir" "$mirror" >"$dir.log" 2>&1 || {
        tail -20 "$dir.log" >&2
        return 1
    }
    unshare --mount --propagation private sh -c '
        mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
        exec chroot "$1" env DEBIAN_FRONTEND=noninteractive sh -c "
            apt-get update -qq && apt-get install -y -qq --no-install-recommends $2 &&
            apt-get clean && rm -rf /var/lib/apt/lists/*"' \
        sh "$dir" "${WINE_CHROOT_PACKAGES[*]}" >>"$dir.log" 2>&1 || {
        tail -20 "$dir.log" >&2
        return 1
    }
}

WINE_ROOT=$WINE_CACHE/wine-$WINE_SUITE-$(wine_windows_key)

# Makes the chroot unless the cache has it; prints its folder.
ensure_wine_windows() {
    if [ -f "$WINE_ROOT/.complete" ]; then
        echo "Wine for the Windows tests: cached in $WINE_ROOT" >&2
        echo "$WINE_ROOT"
        return 0
    fi
    [ "$(id -u)" -eq 0 ] || {
        echo "Wine for the Windows tests: making its Debian $WINE_SUITE chroot needs root" >&2
        return 1
    }
    local mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || {
        echo "Wine for the Windows tests: no Debian archive in this machine's apt sources" >&2
        return 1
    }
    echo "Wine for the Windows tests: making a Debian $WINE_SUITE chroot from $mirror" \
        "into $WINE_ROOT (2 to 4 minutes)" >&2
    local started=$SECONDS work=$WINE_ROOT.build
    rm -rf "$work" "$WINE_ROOT"
    mkdir -p "$WINE_CACHE"
    make_wine_chroot "$work" "$mirror" || return 1
    mv "$work" "$WINE_ROOT"
    mv "$work.log" "$WINE_ROOT.log"
    echo "wine $(chroot "$WINE_ROOT" dpkg-query -W -f '${Version}' wine)" >"$WINE_ROOT/.complete"
    echo "Wine for the Windows tests: $(cat "$WINE_ROOT/.complete") ready in" \
        "$((SECONDS - started)) s" >&2
    echo "$WINE_ROOT"
}

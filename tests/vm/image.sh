#!/usr/bin/env bash
# The virtual machine's boot files, made from Debian's own packages and kept in
# a cache outside the source tree: Debian's kernel (downloaded with apt and
# unpacked, never installed) and a small initramfs of the static busybox, the
# kernel's modules for the USB serial adapter, virtio, 9p and overlayfs, and
# tests/vm/init. Prints the folder that holds vmlinuz and initramfs.gz.
#
# The folder is vm-<key>, the key made of the kernel package's version and the
# files the initramfs is made from, so a new kernel or a changed init makes a
# new one. RINGLATCH_CACHE (or XDG_CACHE_HOME/ringlatch, or ~/.cache/ringlatch)
# is the cache.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${RINGLATCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ringlatch}

# What the guest loads beyond the built-in 8250 UART and devtmpfs: the USB host
# controller and the FTDI adapter's driver, virtio's PCI transport, 9p over
# virtio for the host's root, and overlayfs to make it writable. modprobe puts
# them, with what they need, in the order they load.
MODULES=(xhci_pci ftdi_sio virtio_pci 9pnet_virtio 9p overlay)

# The kernel Debian's linux-image-amd64 stands for now, as "package version".
kernel=$(apt-cache show --no-all-versions linux-image-amd64 |
    sed -n 's/^Depends: \(linux-image-[^ ,]*\) (= \([^)]*\)).*/\1 \2/p' | head -1)
[ -n "$kernel" ] || { echo "apt knows no linux-image-amd64" >&2; exit 1; }
read -r kernel_package kernel_version <<<"$kernel"
busybox_version=$(dpkg-query -W -f='${Version}' busybox-static)

key=$({
    echo "$kernel_package $kernel_version busybox-static $busybox_version"
    printf '%s\n' "${MODULES[@]}"
    cat "$HERE/init" "$0"
} | sha256sum | cut -c1-16)
IMAGE=$CACHE/vm-$key
if [ -f "$IMAGE/initramfs.gz" ] && [ -f "$IMAGE/vmlinuz" ]; then
    echo "$IMAGE"
    exit 0
fi

echo "Making the virtual machine's kernel and initramfs in $IMAGE" >&2
mkdir -p "$CACHE"
scratch=$(mktemp -d "$CACHE/vm-making.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
apt_options=()
# apt's download sandbox user cannot write into root's cache.
[ "$(id -u)" -ne 0 ] || apt_options=(-o APT::Sandbox::User=root)
(cd "$scratch" && apt-get download -qq "${apt_options[@]}" "$kernel_package=$kernel_version") >&2
dpkg-deb -x "$scratch"/"$kernel_package"_*.deb "$scratch/kernel"
release=${kernel_package#linux-image-}
depmod -b "$scratch/kernel" "$release"

root=$scratch/initramfs
mkdir -p "$root"/{bin,dev,proc,sys,modules,newroot,host,rw}
cp /bin/busybox "$root/bin/busybox"
install -m 0755 "$HERE/init" "$root/init"
modprobe -d "$scratch/kernel" -S "$release" --show-depends -a "${MODULES[@]}" |
    awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$scratch/modules"
n=0
while read -r module; do
    n=$((n + 1))
    # Numbered, so that the init loads them in modprobe's order.
    name=$(printf '%02d-%s' "$n" "$(basename "$module")")
    case $module in
    *.ko.xz) xz -dc "$module" >"$root/modules/${name%.xz}" ;;
    *.ko) cp "$module" "$root/modules/$name" ;;
    *) echo "unexpected module file $module" >&2; exit 1 ;;
    esac
done <"$scratch/modules"

(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -6 >"$scratch/initramfs.gz"
mkdir "$scratch/image"
cp "$scratch/kernel/boot/vmlinuz-$release" "$scratch/image/vmlinuz"
mv "$scratch/initramfs.gz" "$scratch/image/"
echo "$kernel_package $kernel_version" >"$scratch/image/kernel"
# Another run may have made the same files meanwhile: either is as good.
mv -T "$scratch/image" "$IMAGE" 2>/dev/null || [ -f "$IMAGE/initramfs.gz" ]
echo "$IMAGE"

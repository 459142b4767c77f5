#!/usr/bin/env bash
# The program on the kernel's own serial drivers: boots Debian's kernel in QEMU
# with the host's root shared read-only underneath, so that the guest runs
# this very build, and runs tests/vm/guest.sh there. COM1 is QEMU's 16550 UART
# (the guest's /dev/ttyS0), the USB adapter QEMU's FTDI usb-serial
# (/dev/ttyUSB0), with a second adapter of the same model beside it (serial
# numbers RLA0001 and RLB0002); the relay device on the far end of each is
# line_device.py on the host, which plugs an adapter in by connecting to its
# socket and pulls it out by leaving. udev runs in the guest as on a desktop (the host's own, from
# Debian's udev package). The guest's console is printed at the end.
#
# usage: vm_test.sh RINGLATCH COM1_DEVICE
# Exit 77 (skipped) only where QEMU cannot run here. For trying things out:
# RINGLATCH_VM_GUEST names another script to run in the guest (with the same
# arguments), RINGLATCH_VM_LIMIT the seconds the guest may take (300), and
# RINGLATCH_VM_KVM=1 uses KVM.
set -euo pipefail

PROGRAM=$(realpath "$1") COM1=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# The whole run in the guest, beyond which QEMU is stopped.
GUEST_LIMIT=${RINGLATCH_VM_LIMIT:-300}

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(uname -s) $(uname -m)" = "Linux x86_64" ] || skip "QEMU's x86-64 guest runs on x86-64 Linux hosts only"
command -v qemu-system-x86_64 >/dev/null || skip "QEMU is not installed (qemu-system-x86; scripts/test installs it)"
command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
    skip "the guest's kernel comes from Debian's packages, and this host has no apt"
# From here on QEMU can run: anything missing is a failure, not a skip.
for package in busybox-static cpio kmod python3 udev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || {
        echo "FAIL: $package is not installed (scripts/test installs it)"
        exit 1
    }
done

started=$(date +%s%N)
IMAGE=$("$HERE/image.sh")

WORK=$(mktemp -d)
QEMU=
DEVICE=
cleanup() {
    [ -z "$QEMU" ] || kill "$QEMU" 2>/dev/null || true
    [ -z "$DEVICE" ] || kill "$DEVICE" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

show() {
    echo "--- the guest's console"
    cat "$WORK/console.log" 2>/dev/null || true
    if [ "${1:-}" = all ]; then
        echo "--- the device on the host"
        cat "$WORK/device.log" 2>/dev/null || true
        echo "--- QEMU"
        cat "$WORK/qemu.log" 2>/dev/null || true
    fi
}

# The guest runs this script from the shared root.
cat >"$WORK/run.sh" <<EOF
exec bash $(printf %q "${RINGLATCH_VM_GUEST:-$HERE/guest.sh}") $(printf %q "$PROGRAM") $(printf %q "$COM1")
EOF

# Software emulation: it runs wherever QEMU does. A /dev/kvm that opens may
# still not run a guest (nested, or refused), and there the guest hangs, so
# KVM is used only when RINGLATCH_VM_KVM is set.
accel=(-accel tcg)
[ -w /dev/kvm ] && [ -n "${RINGLATCH_VM_KVM:-}" ] && accel=(-accel kvm -accel tcg)
booted=$(date +%s%N)
qemu-system-x86_64 -nodefaults -machine q35 "${accel[@]}" -m 1024 -smp 1 \
    -display none -vga none -no-reboot -nic none \
    -kernel "$IMAGE/vmlinuz" -initrd "$IMAGE/initramfs.gz" \
    -append "console=ttyS1 quiet loglevel=3 panic=-1 ringlatch.run=$WORK/run.sh" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -chardev socket,id=com1,path="$WORK/com1.sock",server=on,wait=off -serial chardev:com1 \
    -chardev file,id=console,path="$WORK/console.log" -serial chardev:console \
    -chardev socket,id=control,path="$WORK/control.sock",server=on,wait=off -serial chardev:control \
    -device qemu-xhci \
    -chardev socket,id=usb,path="$WORK/usb.sock",server=on,wait=off \
    -device usb-serial,chardev=usb,serial=RLA0001 \
    -chardev socket,id=usb2,path="$WORK/usb2.sock",server=on,wait=off \
    -device usb-serial,chardev=usb2,serial=RLB0002 \
    </dev/null >"$WORK/qemu.log" 2>&1 &
QEMU=$!

python3 "$HERE/line_device.py" --com1 "$WORK/com1.sock" --usb "$WORK/usb.sock" \
    --usb2 "$WORK/usb2.sock" \
    --control "$WORK/control.sock" --log "$WORK/device.log" --result "$WORK/result" \
    2>>"$WORK/device.log" &
DEVICE=$!

limit=$((GUEST_LIMIT * 10))
while kill -0 "$QEMU" 2>/dev/null && ((limit-- > 0)); do sleep 0.1; done
if kill -0 "$QEMU" 2>/dev/null; then
    show all
    echo "FAIL: the guest did not finish within $GUEST_LIMIT s"
    exit 1
fi
wait "$QEMU" || true
QEMU=
finished=$(date +%s%N)
if ! wait "$DEVICE" || [ ! -s "$WORK/result" ]; then
    DEVICE=
    show all
    echo "FAIL: the guest ended without a result"
    exit 1
fi
DEVICE=
show
echo "# boot files $(((booted - started) / 1000000)) ms, virtual machine $(((finished - booted) / 1000000)) ms"
result=$(cat "$WORK/result")
if [ "$result" != 0 ]; then
    echo "--- the device on the host"
    cat "$WORK/device.log"
    echo "FAIL: $result checks failed in the guest"
    exit 1
fi
echo "PASS"

#!/bin/bash
# Prepares the guest for the QEMU tests in the folder given: a Debian kernel with its USB serial
# and USB gadget modules, fetched once with apt-get download, and an initramfs with busybox, the
# dmxtest and libftd2xx.so that the build produced, any further programs and files given (in
# /opt/dmxtest beside them), and the shared libraries they need, copied from this machine.
#   prepare_guest.sh FOLDER DMXTEST LIBFTD2XX GUEST_INIT [FILE...]
set -euo pipefail

folder=$1 tool=$2 library=$3 guest_init=$4
extra_files=("${@:5}")
modules=(configfs usb-common usbcore xhci-hcd xhci-pci udc-core dummy_hcd libcomposite usb_f_fs usbserial ftdi_sio)

fail() {
    echo "prepare_guest: $*" >&2
    exit 1
}

command -v busybox >/dev/null || fail "busybox is missing: apt-get install busybox-static"
mkdir -p "$folder"
kernel=$folder/kernel

kernel_complete() {
    [ -f "$kernel/package" ] || return 1
    for module in "${modules[@]}"; do [ -f "$kernel/modules/$module.ko" ] || return 1; done
}

# The kernel: the package the linux-image-amd64 metapackage names today, unpacked, not installed.
if ! kernel_complete; then
    package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    [ -n "$package" ] || fail "apt-cache does not know linux-image-amd64 (run apt-get update)"
    download=$(mktemp -d "$folder/download.XXXXXX")
    trap 'rm -rf "$download"' EXIT
    (cd "$download" && apt-get download -q "$package") || fail "apt-get download $package failed"
    deb=$(ls "$download"/*.deb)
    members=(--wildcards './boot/vmlinuz-*')
    for module in "${modules[@]}"; do members+=("*/$module.ko"); done
    mkdir "$download/root"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$download/root" "${members[@]}" ||
        fail "unpacking $deb failed"
    rm -rf "$kernel"
    mkdir -p "$kernel/modules"
    cp "$download"/root/boot/vmlinuz-* "$kernel/vmlinuz"
    for module in "${modules[@]}"; do
        found=$(find "$download/root/lib/modules" -name "$module.ko" | head -n 1)
        [ -n "$found" ] || fail "$package has no $module.ko"
        cp "$found" "$kernel/modules/"
    done
    echo "$package" >"$kernel/package"
fi

# The initramfs, made anew each time: the guest runs the very files this build made.
root=$folder/initramfs-root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,opt/dmxtest}
cp "$(command -v busybox)" "$root/bin/busybox"
cp "$tool" "$root/opt/dmxtest/dmxtest"
cp "$library" "$root/opt/dmxtest/libftd2xx.so"
cp "$kernel"/modules/*.ko "$root/lib/modules/"
cp "$guest_init" "$root/init"
cp "$(dirname "${BASH_SOURCE[0]}")/guest_setup.sh" "$root/guest_setup.sh"
chmod 755 "$root/init"
for file in "${extra_files[@]}"; do cp "$file" "$root/opt/dmxtest/"; done

# Every shared library they load but ours, at the same path as here (the loader among them).
# libftd2xx.so is found beside dmxtest through its RUNPATH, as in the build tree.
for binary in "$root/bin/busybox" "$tool" "$library" "${extra_files[@]}"; do
    env -u LD_LIBRARY_PATH ldd "$binary" 2>/dev/null | awk '
        $2 == "=>" && $3 ~ /^\// { print $3 }
        $1 ~ /^\// { print $1 }' || true
done | sort -u | while read -r needed; do
    [ "$(basename "$needed")" = libftd2xx.so ] && continue
    mkdir -p "$root$(dirname "$needed")"
    cp -L "$needed" "$root$needed"
done

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$folder/initramfs.cpio"
echo "guest ready: $(cat "$kernel/package"), initramfs of $(du -k "$folder/initramfs.cpio" | cut -f1) KiB"

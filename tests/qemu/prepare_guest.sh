#!/bin/bash
# Prepares the guest for the QEMU tests in the folder given: the kernel of the architecture and
# version that tests/qemu/kernels names, with its USB serial and USB gadget modules, fetched once
# with apt-get download through the tests' own apt configuration (kernel_apt.sh), and an initramfs
# with busybox, the dmxtest and libftd2xx.so that the build produced, any further programs and
# files given (in /opt/dmxtest beside them), and the shared libraries they need, copied from this
# machine. For a guest of another architecture, busybox-static of that architecture is fetched
# with the kernel, and the libraries come from the cross compilers' folder.
#   prepare_guest.sh FOLDER ARCH KERNEL DMXTEST LIBFTD2XX GUEST_INIT [FILE...]
set -euo pipefail

folder=$1 arch=$2 version=$3 tool=$4 library=$5 guest_init=$6
extra_files=("${@:7}")
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=guest_machine.sh
. "$here/guest_machine.sh"
# shellcheck source=kernel_apt.sh
. "$here/kernel_apt.sh"
modules=(configfs usb-common usbcore xhci-hcd xhci-pci udc-core dummy_hcd libcomposite usb_f_fs usbserial ftdi_sio)

fail() {
    echo "prepare_guest: $*" >&2
    exit 1
}

command -v busybox >/dev/null || fail "busybox is missing: apt-get install busybox-static"
command -v xz >/dev/null || fail "xz is missing: apt-get install xz-utils"
guest_machine "$arch" || fail "no guest machine for the architecture $arch"
modules+=("${machine_modules[@]}")
suite=$(kernel_suite "$arch" "$version")
[ -n "$suite" ] || fail "tests/qemu/kernels names no kernel $version for $arch"
mkdir -p "$folder"
echo "$arch" >"$folder/machine"
kernel=$folder/kernel

# A module that the kernel has built in is marked NAME.builtin, which the guest's inits do not load.
kernel_complete() {
    [ -f "$kernel/package" ] && [ -f "$kernel/config" ] || return 1
    [ -z "$machine_sysroot" ] || [ -f "$kernel/busybox" ] || return 1
    for module in "${modules[@]}"; do
        [ -f "$kernel/modules/$module.ko" ] || [ -f "$kernel/modules/$module.builtin" ] || return 1
    done
}

# The kernel: the package the release's metapackage names today, unpacked, not installed. The
# modules are under lib/modules up to Debian 12, under usr/lib/modules from Debian 13 on, and
# compressed with xz there, which busybox's insmod does not read: they are decompressed here.
if ! kernel_complete; then
    kernel_apt_use "$folder/apt" "$arch" "$suite"
    kernel_apt_update || fail "apt-get update for $suite failed"
    package=$(kernel_apt_package "$machine_kernel")
    [ -n "$package" ] || fail "$suite has no $machine_kernel for $arch"
    download=$(mktemp -d "$folder/download.XXXXXX")
    trap 'rm -rf "$download"' EXIT
    (cd "$download" && kernel_apt_get download -q "$package") || fail "apt-get download $package failed"
    deb=$(ls "$download"/*.deb)
    members=(--wildcards './boot/vmlinuz-*' './boot/config-*' '*/modules.builtin')
    for module in "${modules[@]}"; do members+=("*/$module.ko" "*/$module.ko.xz"); done
    mkdir "$download/root"
    # One of each module's two names matches nothing, which tar calls a failure; what is missing
    # is told below.
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$download/root" "${members[@]}" 2>/dev/null || true
    [ -n "$(ls "$download"/root/boot/vmlinuz-* 2>/dev/null)" ] || fail "unpacking $deb failed"
    rm -rf "$kernel"
    mkdir -p "$kernel/modules"
    cp "$download"/root/boot/vmlinuz-* "$kernel/vmlinuz"
    cp "$download"/root/boot/config-* "$kernel/config"
    for module in "${modules[@]}"; do
        found=$(find "$download/root" -name "$module.ko" -o -name "$module.ko.xz" | head -n 1)
        if [ -z "$found" ]; then
            # modules.builtin names the file the module would be, with - for _ or not.
            grep -qE "/${module//[-_]/[-_]}\.ko\$" "$download"/root/*/modules/*/modules.builtin "$download"/root/usr/lib/modules/*/modules.builtin 2>/dev/null ||
                fail "$package has no $module.ko, nor has it built in"
            touch "$kernel/modules/$module.builtin"
            continue
        fi
        case $found in
        *.xz) xz -d -c "$found" >"$kernel/modules/$module.ko" ;;
        *) cp "$found" "$kernel/modules/" ;;
        esac
    done
    if [ -n "$machine_sysroot" ]; then
        (cd "$download" && kernel_apt_get download -q busybox-static) || fail "apt-get download busybox-static failed"
        dpkg-deb --fsys-tarfile "$download"/busybox-static_*.deb | tar -x -C "$download/root" ./bin/busybox ||
            fail "unpacking busybox-static for $arch failed"
        cp "$download/root/bin/busybox" "$kernel/busybox"
    fi
    echo "$package" >"$kernel/package"
fi

# The initramfs, made anew each time: the guest runs the very files this build made.
root=$folder/initramfs-root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,opt/dmxtest}
if [ -n "$machine_sysroot" ]; then cp "$kernel/busybox" "$root/bin/busybox"; else cp "$(command -v busybox)" "$root/bin/busybox"; fi
cp "$tool" "$root/opt/dmxtest/dmxtest"
cp "$library" "$root/opt/dmxtest/libftd2xx.so"
cp "$kernel"/modules/* "$root/lib/modules/"
printf '%s\n' "${machine_modules[@]}" >"$root/lib/modules/machine"
cp "$guest_init" "$root/init"
chmod 755 "$root/init"
for file in "${extra_files[@]}"; do cp "$file" "$root/opt/dmxtest/"; done

# Every shared library they load but ours, at the same path as here (the loader among them).
# libftd2xx.so is found beside dmxtest through its RUNPATH, as in the build tree.
if [ -z "$machine_sysroot" ]; then
    for binary in "$root/bin/busybox" "$tool" "$library" "${extra_files[@]}"; do
        env -u LD_LIBRARY_PATH ldd "$binary" 2>/dev/null | awk '
            $2 == "=>" && $3 ~ /^\// { print $3 }
            $1 ~ /^\// { print $1 }' || true
    done | sort -u | while read -r needed; do
        [ "$(basename "$needed")" = libftd2xx.so ] && continue
        mkdir -p "$root$(dirname "$needed")"
        cp -L "$needed" "$root$needed"
    done
else
    # Another architecture's programs cannot be run here to list them: the loader they ask for and
    # the libraries they name, and those the libraries name, are taken from the cross compilers'
    # lib folder into the guest's /lib, where its loader looks.
    copy_needed() {
        local binary=$1 name
        for name in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            [ "$name" != libftd2xx.so ] && [ ! -e "$root/lib/$name" ] || continue
            [ -e "$machine_sysroot/lib/$name" ] || fail "$binary needs $name, which $machine_sysroot/lib has not"
            cp -L "$machine_sysroot/lib/$name" "$root/lib/$name"
            copy_needed "$root/lib/$name"
        done
    }
    mkdir -p "$root/lib"
    for binary in "$tool" "$library" "${extra_files[@]}"; do
        [ "$(head -c 4 "$binary")" = $'\x7fELF' ] || continue
        loader=$(readelf -l "$binary" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
        [ -z "$loader" ] || [ -e "$root$loader" ] || cp -L "$machine_sysroot/lib/$(basename "$loader")" "$root$loader"
        copy_needed "$binary"
    done
fi

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$folder/initramfs.cpio"
echo "guest ready: $(cat "$kernel/package"), initramfs of $(du -k "$folder/initramfs.cpio" | cut -f1) KiB"

# shellcheck shell=bash disable=SC2034 # the variables set are read by the scripts that source this
# What tells the QEMU tests' guest machines apart, in one place, for the scripts that prepare and
# boot them to source. guest_machine ARCH sets, for that architecture (Debian's name):
#   machine_kernel      the package that names the release's current kernel
#   machine_qemu        the emulator, and machine_qemu_package, the package that has it
#   machine_options     the emulator's options for the board: accelerator, firmware
#   machine_console     the guest's first serial port, its console
#   machine_second_port the guest's second serial port, which carries files back to the host
#   machine_modules     the modules that the guest's second port needs, loaded first
#   machine_sysroot     for another architecture than this machine's, the cross compilers' folder
#                       that has the libraries of the guest's programs; empty for this machine's
# kernel_suite ARCH VERSION prints the Debian release whose kernel tests/qemu/kernels names.

guest_machine() {
    case $1 in
    amd64)
        machine_kernel=linux-image-amd64
        machine_qemu=qemu-system-x86_64 machine_qemu_package=qemu-system-x86
        # KVM is not used: it may be missing or hang; software emulation boots this guest in seconds.
        machine_options=(-accel tcg)
        if [ -f /usr/share/qemu/qboot.rom ]; then machine_options+=(-bios /usr/share/qemu/qboot.rom); fi
        machine_console=ttyS0 machine_second_port=ttyS1
        machine_modules=() machine_sysroot=
        ;;
    arm64 | armhf)
        # QEMU's virt board, on which the kernel finds its devices from the device tree QEMU
        # makes; the xHCI controller is on its PCIe bus. virt has one serial port, a PL011
        # (ttyAMA0); the second is a virtio serial port (vport0p1), not a virtio console (hvc0),
        # whose close waits a tenth of a second for its output and then drops the rest: a write to
        # the port returns once the host has taken it.
        if [ "$1" = arm64 ]; then
            machine_kernel=linux-image-arm64 machine_qemu=qemu-system-aarch64
            machine_options=(-accel tcg -M virt -cpu cortex-a57)
            machine_sysroot=/usr/aarch64-linux-gnu
        else
            machine_kernel=linux-image-armmp-lpae machine_qemu=qemu-system-arm
            machine_options=(-accel tcg -M virt)
            machine_sysroot=/usr/arm-linux-gnueabihf
        fi
        machine_qemu_package=qemu-system-arm
        machine_console=ttyAMA0 machine_second_port=vport0p1
        machine_modules=(virtio_mmio virtio_console)
        ;;
    *) return 1 ;;
    esac
}

kernel_suite() {
    awk -v arch="$1" -v version="$2" '$1 == arch && $2 == version { print $3 }' \
        "$(dirname "${BASH_SOURCE[0]}")/kernels"
}

# guest_boot GUEST PROCESSORS SETTINGS: sets guest_command to the emulator's command, up to the
# devices, that boots the guest prepare_guest.sh made in the folder GUEST, with the settings given
# on the kernel's command line; fails when the folder holds no guest or the emulator is missing.
guest_boot() {
    local guest=$1 processors=$2 settings=$3
    if [ ! -f "$guest/initramfs.cpio" ] || ! guest_machine "$(cat "$guest/machine")"; then
        echo "no guest in $guest: prepare_guest.sh first" >&2
        return 1
    fi
    command -v "$machine_qemu" >/dev/null || {
        echo "$machine_qemu is missing: apt-get install $machine_qemu_package" >&2
        return 1
    }
    guest_command=("$machine_qemu" "${machine_options[@]}" -m 256M -smp "$processors" -nodefaults -display none
        -no-reboot -kernel "$guest/kernel/vmlinuz" -initrd "$guest/initramfs.cpio"
        -append "console=$machine_console dmxtest.second_port=$machine_second_port quiet loglevel=1 panic=-1 $settings")
}

# second_port_options FILE: sets second_port_options to the emulator's options that give the
# guest_machine's second serial port, written to FILE.
second_port_options() {
    case $machine_second_port in
    vport*) second_port_options=(-device virtio-serial-device -chardev "file,id=second_port,path=$1"
        -device "virtserialport,chardev=second_port") ;;
    *) second_port_options=(-serial "file:$1") ;;
    esac
}

#!/bin/busybox sh
# shellcheck shell=dash disable=SC2034 # the ports are the sourcing init's
# What every guest init does first, sourced by it: busybox's commands, the kernel's file systems,
# the console as standard input and output, kernel messages (the chip going away, for one) off the
# console; the guest's serial ports, as the kernel's command line names them (console= and
# dmxtest.second_port=), with the modules that the second needs (lib/modules/machine); stop,
# which reports why the guest gives up and powers it off; load_module; and the wait for the chip's
# tty.
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
exec </dev/console >/dev/console 2>&1
echo 1 >/proc/sys/kernel/printk
console_port=/dev/$(sed -n 's/.*console=\([^ ]*\).*/\1/p' /proc/cmdline)
second_port=/dev/$(sed -n 's/.*dmxtest\.second_port=\([^ ]*\).*/\1/p' /proc/cmdline)

stop() {
    echo "DMXTEST-GUEST-ERROR $*"
    poweroff -f
}

# load_module NAME [PARAMETER...]: insmod, but for a module that this kernel has built in
# (prepare_guest.sh marks it NAME.builtin; usb-common on armmp-lpae, for one).
load_module() {
    module_name=$1
    shift
    [ -e "/lib/modules/$module_name.builtin" ] || insmod "/lib/modules/$module_name.ko" "$@" || stop "insmod $module_name"
}
while read -r module; do [ -z "$module" ] || load_module "$module"; done </lib/modules/machine

# True once ftdi_sio has given the chip its tty, false after 10 s without it.
interface_appears() {
    polls=0
    while [ ! -c /dev/ttyUSB0 ]; do
        polls=$((polls + 1))
        [ "$polls" -le 200 ] || return 1
        sleep 0.05
    done
}

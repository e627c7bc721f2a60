#!/bin/busybox sh
# shellcheck shell=dash
# The guest's init. It loads the kernel's USB serial modules, waits for the emulated FTDI chip's
# tty, runs dmxtest with the console as its controlling terminal, so that a key sent to the
# console stops it, and then reports dmxtest's output and standard error (in hex) and exit status
# on the console. With dmxtest.trace=1 the driver library's trace is on. With dmxtest.unbind=1
# the chip's interface is unbound from ftdi_sio through sysfs first, so that the chip has no tty.
# shellcheck source=guest_setup.sh
. /guest_setup.sh

value=$(sed -n 's/.*dmxtest\.value=\([^ ]*\).*/\1/p' /proc/cmdline)
[ "$(sed -n 's/.*dmxtest\.trace=\([^ ]*\).*/\1/p' /proc/cmdline)" != 1 ] || export DMXTEST_LINUX_TRACE=1
for module in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do load_module "$module"; done
interface_appears || stop "no /dev/ttyUSB0 after 10 s"
if [ "$(sed -n 's/.*dmxtest\.unbind=\([^ ]*\).*/\1/p' /proc/cmdline)" = 1 ]; then
    usb_interface=$(basename "$(readlink -f /sys/class/tty/ttyUSB0/device/..)")
    echo -n "$usb_interface" >/sys/bus/usb/drivers/ftdi_sio/unbind || stop "unbinding $usb_interface"
    polls=0
    while [ -e /dev/ttyUSB0 ]; do
        polls=$((polls + 1))
        [ "$polls" -le 200 ] || stop "/dev/ttyUSB0 still there 10 s after the unbind"
        sleep 0.05
    done
fi

echo "DMXTEST-STARTING"
# A new session whose controlling terminal is the console's tty: dmxtest's key test reads it.
setsid -c /opt/dmxtest/dmxtest $value <$console_port >/tmp/output 2>/tmp/errors
status=$?
echo "DMXTEST-OUTPUT-BEGIN"
od -An -v -tx1 /tmp/output
echo "DMXTEST-OUTPUT-END"
echo "DMXTEST-ERRORS-BEGIN"
od -An -v -tx1 /tmp/errors
echo "DMXTEST-ERRORS-END"
echo "DMXTEST-STATUS $status"
poweroff -f

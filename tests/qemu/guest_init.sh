#!/bin/busybox sh
# shellcheck shell=dash
# The guest's init, for every mode of tests/qemu/modes. Its settings come from the kernel's command
# line, as run_guest.sh gives them: dmxtest.chip=usb-serial|CHIP (QEMU's emulated chip, or a chip of
# the chip model's, tests/ftdi_chip_model/chip_types.cpp) dmxtest.mode=MODE dmxtest.frames=N
# dmxtest.value=V, and dmxtest.trace=1 (the driver library's trace on),
# dmxtest.cts=low (the chip model's CTS held off all run), dmxtest.vcd=on (its waveform too) and
# dmxtest.options="--NAME=VALUE ..." (dmxtest's own options, on the chip model).
# dmxtest runs with the console as its controlling terminal, so that a key typed there stops it.

# First busybox's commands, the kernel's file systems, the console as standard input and output,
# kernel messages (the chip going away, for one) off the console; the guest's serial ports, as the
# kernel's command line names them (console= and dmxtest.second_port=), with the modules that the
# second needs (lib/modules/machine).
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

# True once ftdi_sio has given the chip its tty (TTY, /dev/ttyUSB0 without it), false after 10 s
# without it.
interface_appears() {
    polls=0
    while [ ! -c "${1:-/dev/ttyUSB0}" ]; do
        polls=$((polls + 1))
        [ "$polls" -le 200 ] || return 1
        sleep 0.05
    done
}

setting() { sed -n "s/.*dmxtest\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
chip=$(setting chip) mode=$(setting mode) frames=$(setting frames) value=$(setting value)
tool_options=$(sed -n 's/.*dmxtest\.options="\([^"]*\)".*/\1/p' /proc/cmdline)
rig=model
[ "$chip" != usb-serial ] || rig=usb-serial

# Each mode decides here, once, what the guest does: on the emulated chip, whether to unbind its
# interface first; on the model, how the model acts after FRAMES breaks (acting), whether the tty
# keeps CTS flow control, whether to trace, to time the driver's waits inside its tty calls, to
# type the key with key_when_printed, whether the model unplugs itself, and which program drives
# the chip, and how many chips of the model there are.
unbind=0 acting='' flow_control=0 traced=0 timed_calls=0 key_when_stalled=0 ends_itself=0 program=run_dmxtest
chips=1
case "$rig/$mode" in
usb-serial/key | usb-serial/unplug) ;;
usb-serial/unbound) unbind=1 ;;
# The model types the key once the frame's first packet has come; a key run is traced, for the
# figures the driver's close gives of it.
model/key) acting="after=$frames then=key:$console_port" traced=1 timed_calls=1 ;;
model/unplug) acting="after=$frames then=unplug" ends_itself=1 ;;
# CTS held off (cts-low) under CTS flow control left on the tty by an earlier program: the key is
# typed once the trace says that the output stood still.
model/stalled) flow_control=1 traced=1 key_when_stalled=1 ;;
# CTS goes off for 1.5 s with 256 bytes of frame FRAMES at the chip (recover), or for 0.5 s once
# all of its bytes are (pause); the model types the key 5 frames after.
model/recover) acting="after=$frames then=key:$console_port cts-off=1500 at=256" flow_control=1 traced=1 ;;
model/pause) acting="after=$frames then=key:$console_port cts-off=500 at=513" flow_control=1 traced=1 ;;
# dmxtest stops itself after FRAMES frames.
model/counted) tool_options="--frames=$frames $tool_options" ;;
# The same, with another chip of the same product string plugged in first, for dmxtest's --device
# to choose between.
model/chosen) tool_options="--frames=$frames $tool_options" chips=2 ;;
# A live run, whose keys the model types: Right after FRAMES breaks, Up 10 later, q 10 after that.
model/live) acting="after=$frames then=live:$console_port" tool_options="--live $tool_options" ;;
model/careless) program=run_careless_faults ;;
model/held) program=run_careless_held ;;
model/escapes) program=run_escape_lines ;;
model/controls) program=run_control_timing ;;
*) stop "no mode $mode for the chip $chip" ;;
esac

# QEMU's emulated chip: dmxtest runs until the host sends the key or pulls the chip out, or finds
# no interface once the chip's is unbound. dmxtest's output and standard error (in hex) and exit
# status are reported on the console.
emulated_chip_run() {
    [ "$(setting trace)" != 1 ] || export DMXTEST_LINUX_TRACE=1
    for module in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do load_module "$module"; done
    interface_appears || stop "no /dev/ttyUSB0 after 10 s"
    if [ "$unbind" = 1 ]; then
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
}

# The chip's node in usbfs, by its vendor ID.
chip_device_node() {
    for device in /sys/bus/usb/devices/*; do
        [ "$(cat "$device/idVendor" 2>/dev/null)" = "${chip_vendor#0x}" ] &&
            printf '/dev/bus/usb/%03d/%03d\n' "$(cat "$device/busnum")" "$(cat "$device/devnum")"
    done
}

# The programs that drive the chip model: dmxtest as an ordinary user on the tty that ftdi_sio
# gives it, or another program of the guest.
run_dmxtest() {
    setsid -c su -s /bin/sh user -c "exec /opt/dmxtest/dmxtest $tool_options $value" <$console_port >$out/output 2>>$errors
}
run_careless_faults() { /opt/dmxtest/careless_driver faults $out/careless.txt >$out/output 2>&1; }
run_careless_held() { /opt/dmxtest/careless_driver held $out/careless.txt >$out/output 2>&1; }
run_escape_lines() { /opt/dmxtest/escape_lines "$(chip_fact product)" >$out/output 2>&1; }
run_control_timing() {
    /opt/dmxtest/control_timing /dev/ttyUSB0 "$frames" >$out/output 2>&1 &&
        /opt/dmxtest/control_timing usbfs "$(chip_device_node)" "$frames" >>$out/output 2>&1
}

# A fact of the chip's row in the model's table: speed, product, vendor, ...
chip_fact() { echo "$chip_row" | sed -n "s/^$1=//p"; }

# The chip model: dummy_hcd at the chip's speed with the gadget and USB serial modules, the model,
# and the mode's program; then the program's output and status and what the model wrote go back
# as a tar stream on the second serial port.
chip_model_run() {
    chip_row=$(/opt/dmxtest/ftdi_chip_model describe="$chip" 2>&1) || stop "$chip_row"
    chip_vendor=$(chip_fact vendor)
    high_speed=0
    [ "$(chip_fact speed)" = high ] && high_speed=1
    for module in configfs usb-common usbcore udc-core "dummy_hcd is_high_speed=$high_speed num=$chips" libcomposite \
        usb_f_fs \
        usbserial ftdi_sio; do
        # shellcheck disable=SC2086 # a module's name, then its parameters
        load_module $module
    done
    mount -t configfs configfs /sys/kernel/config || stop "mount configfs"

    cts=$(setting cts)
    out=/tmp/out
    mkdir -p $out
    waveform=
    [ "$(setting vcd)" = on ] && waveform=vcd=$out/line.vcd
    # With two chips, the other one, serial number DMX00001, is plugged in first, and gets ttyUSB0;
    # the model the mode acts on and judges gets ttyUSB1 and DMX00002.
    socket='' tty=/dev/ttyUSB0
    if [ "$chips" = 2 ]; then
        /opt/dmxtest/ftdi_chip_model chip=$chip serial=DMX00001 controller=0 summary=$out/other-summary.txt \
            report=$out/other-report.txt listed=100000 2>$out/other-model.err &
        other_model=$!
        interface_appears || stop "no /dev/ttyUSB0 after 10 s: $(cat $out/other-model.err)"
        chmod 666 /dev/ttyUSB0
        socket="serial=DMX00002 controller=1" tty=/dev/ttyUSB1
    fi
    # shellcheck disable=SC2086 # words of options
    /opt/dmxtest/ftdi_chip_model chip=$chip summary=$out/summary.txt report=$out/report.txt listed=100000 \
        cts=${cts:-on} $acting $waveform $socket 2>$out/model.err &
    model=$!

    interface_appears $tty || stop "no $tty after 10 s: $(cat $out/model.err)"

    # The tty is the user's, as the group dialout makes it on a desktop.
    chmod 666 $tty
    mkdir -p /etc
    echo "root:x:0:0::/:/bin/sh" >/etc/passwd
    echo "user:x:1000:1000::/tmp:/bin/sh" >>/etc/passwd
    [ "$flow_control" != 1 ] || stty -F $tty crtscts || stop "stty crtscts"
    errors=$out/output
    if [ "$traced" = 1 ]; then
        errors=$out/trace
        export DMXTEST_LINUX_TRACE=1
    fi
    if [ "$timed_calls" = 1 ]; then
        : >$out/tty-calls.txt
        chmod 666 $out/tty-calls.txt
        export LD_PRELOAD=/opt/dmxtest/tty_call_times.so DMXTEST_TTY_CALL_TIMES=$out/tty-calls.txt
        # A sanitized build's runtime would otherwise refuse to come after it.
        export ASAN_OPTIONS=verify_asan_link_order=0
    fi
    # The moments of the key and of the program's end (key-typed, ended) are kept.
    if [ "$key_when_stalled" = 1 ]; then
        /opt/dmxtest/key_when_printed $errors "the output has not moved" $console_port 2>$out/key.err &&
            cat /proc/uptime >$out/key-typed &
    fi
    echo "DMXTEST-STARTING"
    "$program"
    echo $? >$out/status
    cat /proc/uptime >$out/ended
    # Once the program has ended the model lets its buffer empty and ends; after an unplug it has
    # ended already.
    [ "$ends_itself" = 1 ] || kill -TERM $model
    wait $model
    echo $? >$out/model.status
    if [ "$chips" = 2 ]; then
        kill -TERM $other_model
        wait $other_model
        echo $? >$out/other-model.status
    fi
    # A serial port carries the bytes as they are once raw; a virtio port is no tty, and does anyway.
    case $second_port in /dev/vport*) ;; *) stty -F $second_port raw -echo cs8 -parenb ;; esac
    tar -c -f $second_port -C $out .
    echo "DMXTEST-GUEST-DONE"
}

if [ "$rig" = usb-serial ]; then emulated_chip_run; else chip_model_run; fi
poweroff -f

#!/bin/busybox sh
# shellcheck shell=dash
# The guest's init, for every mode of tests/qemu/modes. Its settings come from the kernel's command
# line, as run_guest.sh gives them: dmxtest.chip=usb-serial|FT232R|FT232H dmxtest.mode=MODE
# dmxtest.frames=N dmxtest.value=V, and dmxtest.trace=1 (the driver library's trace on),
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

# True once ftdi_sio has given the chip its tty, false after 10 s without it.
interface_appears() {
    polls=0
    while [ ! -c /dev/ttyUSB0 ]; do
        polls=$((polls + 1))
        [ "$polls" -le 200 ] || return 1
        sleep 0.05
    done
}

setting() { sed -n "s/.*dmxtest\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
chip=$(setting chip) mode=$(setting mode) frames=$(setting frames) value=$(setting value)

# QEMU's emulated chip: dmxtest runs until the host sends the key or pulls the chip out; unbound,
# the chip's interface is unbound from ftdi_sio first, so that the chip has no tty. dmxtest's
# output and standard error (in hex) and exit status are reported on the console.
emulated_chip_run() {
    [ "$(setting trace)" != 1 ] || export DMXTEST_LINUX_TRACE=1
    for module in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do load_module "$module"; done
    interface_appears || stop "no /dev/ttyUSB0 after 10 s"
    if [ "$mode" = unbound ]; then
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
        [ "$(cat "$device/idVendor" 2>/dev/null)" = 0403 ] &&
            printf '/dev/bus/usb/%03d/%03d\n' "$(cat "$device/busnum")" "$(cat "$device/devnum")"
    done
}

# The chip model: dummy_hcd at the chip's speed with the gadget and USB serial modules, the model,
# and dmxtest as an ordinary user on the tty that ftdi_sio gives it, or another program of the
# guest that drives the chip; then dmxtest's output and status and what the model wrote go back as
# a tar stream on the second serial port.
chip_model_run() {
    cts=$(setting cts)
    high_speed=0
    [ "$chip" = FT232H ] && high_speed=1
    for module in configfs usb-common usbcore udc-core "dummy_hcd is_high_speed=$high_speed" libcomposite usb_f_fs \
        usbserial ftdi_sio; do
        # shellcheck disable=SC2086 # a module's name, then its parameters
        load_module $module
    done
    mount -t configfs configfs /sys/kernel/config || stop "mount configfs"

    # In a stalled run the key comes from key_when_printed, not from the model; in a counted run
    # dmxtest stops itself after FRAMES frames (--frames); in the others but key and unplug, a
    # program of the guest drives the chip itself.
    # A recover or pause run: CTS goes off for 1.5 s with 256 bytes of frame FRAMES at the chip,
    # or for 0.5 s once all of its bytes are; the model types the key 5 frames after.
    acting="after=$frames then=unplug"
    [ "$mode" = key ] && acting="after=$frames then=key:$console_port"
    [ "$mode" = recover ] && acting="after=$frames then=key:$console_port cts-off=1500 at=256"
    [ "$mode" = pause ] && acting="after=$frames then=key:$console_port cts-off=500 at=513"
    case "$mode" in stalled | counted | careless | held | escapes | controls) acting= ;; esac
    tool_options=$(sed -n 's/.*dmxtest\.options="\([^"]*\)".*/\1/p' /proc/cmdline)
    [ "$mode" = counted ] && tool_options="--frames=$frames $tool_options"
    out=/tmp/out
    mkdir -p $out
    waveform=
    [ "$(setting vcd)" = on ] && waveform=vcd=$out/line.vcd
    /opt/dmxtest/ftdi_chip_model chip=$chip summary=$out/summary.txt report=$out/report.txt listed=100000 \
        cts=${cts:-on} $acting $waveform 2>$out/model.err &
    model=$!

    interface_appears || stop "no /dev/ttyUSB0 after 10 s: $(cat $out/model.err)"

    # The tty is the user's, as the group dialout makes it on a desktop.
    chmod 666 /dev/ttyUSB0
    mkdir -p /etc
    echo "root:x:0:0::/:/bin/sh" >/etc/passwd
    echo "user:x:1000:1000::/tmp:/bin/sh" >>/etc/passwd
    # A stalled run: CTS flow control left on the tty by an earlier program, with the chip's CTS
    # held off; the key is typed once the driver's trace says that the output stood still. A
    # recover or pause run has the same flow control, and the trace on.
    errors=$out/output
    case "$mode" in stalled | recover | pause)
        stty -F /dev/ttyUSB0 crtscts || stop "stty crtscts"
        errors=$out/trace
        export DMXTEST_LINUX_TRACE=1
        ;;
    key)
        # A key run is traced, for the figures the driver's close gives of it.
        errors=$out/trace
        export DMXTEST_LINUX_TRACE=1
        ;;
    esac
    # In a key run the driver's waits around each break are timed from inside its calls to the tty.
    if [ "$mode" = key ]; then
        : >$out/tty-calls.txt
        chmod 666 $out/tty-calls.txt
        export LD_PRELOAD=/opt/dmxtest/tty_call_times.so DMXTEST_TTY_CALL_TIMES=$out/tty-calls.txt
        # A sanitized build's runtime would otherwise refuse to come after it.
        export ASAN_OPTIONS=verify_asan_link_order=0
    fi
    # In a stalled run the moments of the key and of dmxtest's end (key-typed, ended) are kept.
    if [ "$mode" = stalled ]; then
        /opt/dmxtest/key_when_printed $errors "the output has not moved" $console_port 2>$out/key.err &&
            cat /proc/uptime >$out/key-typed &
    fi
    echo "DMXTEST-STARTING"
    if [ "$mode" = careless ]; then
        /opt/dmxtest/careless_driver faults $out/careless.txt >$out/output 2>&1
    elif [ "$mode" = held ]; then
        /opt/dmxtest/careless_driver held $out/careless.txt >$out/output 2>&1
    elif [ "$mode" = escapes ]; then
        product="FT232R USB UART"
        [ "$chip" = FT232H ] && product="Single RS232-HS"
        /opt/dmxtest/escape_lines "$product" >$out/output 2>&1
    elif [ "$mode" = controls ]; then
        /opt/dmxtest/control_timing /dev/ttyUSB0 "$frames" >$out/output 2>&1 &&
            /opt/dmxtest/control_timing usbfs "$(chip_device_node)" "$frames" >>$out/output 2>&1
    else
        setsid -c su -s /bin/sh user -c "exec /opt/dmxtest/dmxtest $tool_options $value" <$console_port >$out/output 2>>$errors
    fi
    echo $? >$out/status
    cat /proc/uptime >$out/ended
    # After a key the model lets its buffer empty and ends; after the unplug it has ended already.
    [ "$mode" = unplug ] || kill -TERM $model
    wait $model
    echo $? >$out/model.status
    # A serial port carries the bytes as they are once raw; a virtio port is no tty, and does anyway.
    case $second_port in /dev/vport*) ;; *) stty -F $second_port raw -echo cs8 -parenb ;; esac
    tar -c -f $second_port -C $out .
    echo "DMXTEST-GUEST-DONE"
}

if [ "$chip" = usb-serial ]; then emulated_chip_run; else chip_model_run; fi
poweroff -f

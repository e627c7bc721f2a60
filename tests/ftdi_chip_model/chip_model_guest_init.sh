#!/bin/busybox sh
# shellcheck shell=dash
# The guest's init for the chip model's runs (rdinit=/opt/dmxtest/chip_model_guest_init.sh): it
# loads dummy_hcd at the chip's speed and the gadget and USB serial modules, starts the chip model,
# runs dmxtest as an ordinary user on the tty that ftdi_sio gives it, with the console as its
# controlling terminal (the model types the key there), and then sends dmxtest's output and status and what the model wrote
# as a tar stream on the second serial port. Its settings come from the kernel's command line:
# chipmodel.chip=FT232R|FT232H chipmodel.mode=key|unplug|stalled|careless|held|controls chipmodel.frames=N
# chipmodel.value=V
# chipmodel.vcd=on chipmodel.cts=on|low (low: the chip's CTS held off all run).
# shellcheck source=../qemu/guest_setup.sh
. /guest_setup.sh

setting() { sed -n "s/.*chipmodel\.$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
chip=$(setting chip) mode=$(setting mode) frames=$(setting frames) value=$(setting value) cts=$(setting cts)

high_speed=0
[ "$chip" = FT232H ] && high_speed=1
for module in configfs usb-common usbcore udc-core "dummy_hcd is_high_speed=$high_speed" libcomposite usb_f_fs \
    usbserial ftdi_sio; do
    set -- $module
    name=$1
    shift
    insmod "/lib/modules/$name.ko" "$@" || stop "insmod $name"
done
mount -t configfs configfs /sys/kernel/config || stop "mount configfs"

# The chip's node in usbfs, by its vendor ID.
chip_device_node() {
    for device in /sys/bus/usb/devices/*; do
        [ "$(cat "$device/idVendor" 2>/dev/null)" = 0403 ] &&
            printf '/dev/bus/usb/%03d/%03d\n' "$(cat "$device/busnum")" "$(cat "$device/devnum")"
    done
}

# In a stalled run the key comes from key_when_printed, not from the model; in the others but key
# and unplug, a program of the guest drives the chip itself.
acting="after=$frames then=unplug"
[ "$mode" = key ] && acting="after=$frames then=key:$console_port"
case "$mode" in stalled | careless | held | controls) acting= ;; esac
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
# A stalled run: CTS flow control left on the tty by an earlier program, with the chip's CTS held
# off; the key is typed once the driver's trace says that the output stood still.
errors=$out/output
if [ "$mode" = stalled ]; then
    stty -F /dev/ttyUSB0 crtscts || stop "stty crtscts"
    errors=$out/trace
    export DMXTEST_LINUX_TRACE=1
    /opt/dmxtest/key_when_printed $errors "the output has not moved" $console_port 2>$out/key.err &
fi
echo "DMXTEST-STARTING"
if [ "$mode" = careless ]; then
    /opt/dmxtest/careless_driver faults $out/careless.txt >$out/output 2>&1
elif [ "$mode" = held ]; then
    /opt/dmxtest/careless_driver held $out/careless.txt >$out/output 2>&1
elif [ "$mode" = controls ]; then
    /opt/dmxtest/control_timing /dev/ttyUSB0 "$frames" >$out/output 2>&1 &&
        /opt/dmxtest/control_timing usbfs "$(chip_device_node)" "$frames" >>$out/output 2>&1
else
    setsid -c su -s /bin/sh user -c "exec /opt/dmxtest/dmxtest $value" <$console_port >$out/output 2>>$errors
fi
echo $? >$out/status
# After a key the model lets its buffer empty and ends; after the unplug it has ended already.
[ "$mode" = unplug ] || kill -TERM $model
wait $model
echo $? >$out/model.status
stty -F $second_port raw -echo cs8 -parenb
tar -c -f $second_port -C $out .
echo "DMXTEST-GUEST-DONE"
poweroff -f

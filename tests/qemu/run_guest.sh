#!/bin/bash
# Boots the guest that prepare_guest.sh made, with QEMU's emulated FTDI chip on its USB bus, lets
# dmxtest send frames, and then stops it from the host: with a key sent to the guest's console
# (key), or by pulling the chip out through the QEMU monitor (unplug). What the chip was told and
# sent, and what the guest printed, are left in the run's folder, and the checker judges them.
# With unbound, the chip's interface is unbound from ftdi_sio before dmxtest runs, which then
# finds no interface and ends by itself. With "traced", the driver library's trace is on
# (DMXTEST_LINUX_TRACE=1) and is checked too.
#   run_guest.sh GUEST_FOLDER key|unplug|unbound VALUE|default CHECKER [traced]
set -euo pipefail

guest=$1 mode=$2 value=$3 checker=$4 traced=${5:-}
frames_before_stop=20
frame_size=513

fail() {
    echo "run_guest: $*" >&2
    exit 1
}

case "$mode" in key | unplug | unbound) ;; *) fail "mode is key, unplug or unbound, not $mode" ;; esac
case "$traced" in "" | traced) ;; *) fail "the last argument is traced or nothing, not $traced" ;; esac
unbind=
[ "$mode" != unbound ] || unbind=1
# shellcheck source=guest_machine.sh
. "$(dirname "${BASH_SOURCE[0]}")/guest_machine.sh"
guest_boot "$guest" 1 "dmxtest.value=${value#default} dmxtest.trace=${traced:+1} dmxtest.unbind=$unbind" || exit 1

run=$guest/run-$mode${traced:+-$traced}
rm -rf "$run"
mkdir -p "$run"
mkfifo "$run/console.in" "$run/console.out" "$run/monitor.in" "$run/monitor.out"

timeout 150 "${guest_command[@]}" \
    -chardev "pipe,id=console,path=$run/console" -serial chardev:console \
    -chardev "pipe,id=monitor,path=$run/monitor" -mon chardev=monitor,mode=readline \
    -device qemu-xhci,id=xhci \
    -chardev "file,id=line,path=$run/line.bin" \
    -device "usb-serial,id=dmx,bus=xhci.0,chardev=line,pcap=$run/usb.pcap" \
    -trace 'usb_serial_*' -D "$run/trace.log" \
    >"$run/qemu.log" 2>&1 &
qemu=$!
cat "$run/console.out" >"$run/console.log" &
console_reader=$!
cat "$run/monitor.out" >"$run/monitor.log" &
monitor_reader=$!
exec 3<>"$run/console.in" 4<>"$run/monitor.in"

cleanup() {
    kill "$qemu" 2>/dev/null || true
    kill "$console_reader" "$monitor_reader" 2>/dev/null || true
}
trap cleanup EXIT

line_bytes() { stat -c %s "$run/line.bin" 2>/dev/null || echo 0; }

# Wait until the chip has sent some frames, boot included; then stop the tool. Unbound, it stops
# by itself.
[ "$mode" != unbound ] || frames_before_stop=0
deadline=$((SECONDS + 120))
while [ "$(line_bytes)" -lt $((frames_before_stop * frame_size)) ]; do
    kill -0 "$qemu" 2>/dev/null || break
    [ "$SECONDS" -lt "$deadline" ] || fail "fewer than $frames_before_stop frames after 120 s"
    sleep 0.1
done
sent=$(($(line_bytes) / frame_size))
if [ "$mode" != unbound ] && kill -0 "$qemu" 2>/dev/null; then
    if [ "$mode" = key ]; then
        printf q >&3
        echo "run_guest: key sent after $sent frames"
    else
        printf 'device_del dmx\n' >&4
        echo "run_guest: chip removed after $sent frames"
    fi
fi

status=0
wait "$qemu" || status=$?
qemu=
[ "$status" -ne 124 ] || fail "the guest did not end within 150 s (console: $(tail -c 300 "$run/console.log"))"
[ "$status" -eq 0 ] || fail "qemu ended with status $status: $(cat "$run/qemu.log")"
exec 3>&- 4>&-
wait "$console_reader" "$monitor_reader" || true
echo "run_guest: the guest has ended"
[ "$value" != default ] || value=255
"$checker" "$mode" "$value" "$run" "$frames_before_stop" $traced

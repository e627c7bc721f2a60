#!/bin/bash
# Boots the guest that prepare_guest.sh made, with a chip on its USB bus, for one run of a mode of
# tests/qemu/modes, and has the checker, when one is given, judge what the run left in RUN_FOLDER.
# With usb-serial, QEMU's emulated FTDI chip: dmxtest sends frames until a key is sent to the
# guest's console (key) or the chip is pulled out through the QEMU monitor (unplug), after FRAMES
# frames on the chip's line; or finds no interface, the chip's interface unbound from ftdi_sio
# (unbound). What the chip was told and sent, and what the guest printed, are left in RUN_FOLDER.
# With a chip of the FTDI chip model's (tests/ftdi_chip_model/chip_types.cpp, which the checker
# names), the model on the guest's own dummy_hcd, which acts once FRAMES breaks have begun
# (guest_init.sh tells what each mode runs); the guest sends back what it and the model wrote over
# its second serial port. The options: traced, the driver library's trace on
# (usb-serial); cts-low, the chip's CTS held off all run, and waveform, the model's line written as
# a waveform too (the chip model); two-processors, a guest of two processors, as the benchmarks'
# CHIP_MODEL_CPUS gives the chip model's guest another number of them than 1. An option that
# begins with "--" is dmxtest's own, in the form --NAME=VALUE, given to it before the value. An
# empty CHECKER judges nothing, as the benchmarks have it.
#   run_guest.sh GUEST_FOLDER RUN_FOLDER usb-serial|CHIP MODE FRAMES VALUE|default [CHECKER [OPTION...]]
set -euo pipefail

guest=$1 run=$2 chip=$3 mode=$4 frames=$5 value=$6 checker=${7:-}
options=("${@:8}")
here=$(dirname "${BASH_SOURCE[0]}")
frame_size=513

fail() {
    echo "run_guest: $*" >&2
    exit 1
}

rig=model
[ "$chip" != usb-serial ] || rig=usb-serial
# The checker knows the chip model's chips; without one, the guest's init refuses a chip it has not.
if [ "$rig" = model ] && [ -n "$checker" ]; then
    chips=$("$checker" chips)
    grep -qx -- "$chip" <<<"$chips" || fail "the chip is usb-serial or one of the chip model's, ${chips//$'\n'/, }, not $chip"
fi
# The modes of the chip's rig, and the options, as tests/qemu/modes has them.
rig_modes() {
    awk -F' *[|] *' -v emulated="$([ "$chip" = usb-serial ] && echo 1)" \
        '!/^#/ && NF > 6 && ($2 == "usb-serial") == (emulated == 1) { print $3; print $7 }' "$here/modes" | tr ' ' '\n'
}
rig_modes | grep -qx -- "$mode" || fail "$chip has no mode $mode in tests/qemu/modes"
# dmxtest judges its own options: a mistaken one ends the run with status 2, which the checker sees.
tool_options=()
for option in "${options[@]}"; do
    if [[ $option == --* ]]; then
        tool_options+=("$option")
    else
        rig_modes | grep -qx -- "$option" || fail "$chip has no option $option in tests/qemu/modes"
    fi
done
with() { [[ " ${options[*]} " == *" $1 "* ]]; }

settings="dmxtest.chip=$chip dmxtest.mode=$mode dmxtest.frames=$frames dmxtest.value=${value#default}"
if with traced; then settings+=" dmxtest.trace=1"; fi
if with cts-low; then settings+=" dmxtest.cts=low"; fi
if with waveform; then settings+=" dmxtest.vcd=on"; fi
# The kernel keeps a quoted value's blanks.
if [ ${#tool_options[@]} -gt 0 ]; then settings+=" dmxtest.options=\"${tool_options[*]}\""; fi
# shellcheck source=guest_machine.sh
. "$here/guest_machine.sh"
# Software emulation, as on any machine without KVM. One processor: the chip model's threads run
# in real time above everything of the host's, and with one processor their priorities also order
# them (a packet is taken before the request that followed it), which two processors do not.
processors=${CHIP_MODEL_CPUS:-1}
if with two-processors; then processors=2; fi
guest_boot "$guest" "$processors" "$settings" || exit 1
rm -rf "$run"
mkdir -p "$run"

# What the host does in the run: on the emulated chip, once FRAMES frames are on its line, type the
# key at the guest's console or pull the chip out through QEMU's monitor; nothing where the chip's
# interface is unbound, nor on the chip model, which acts itself.
case "$rig/$mode" in
usb-serial/key) host_acts() { printf q >&3 && echo "run_guest: key sent after $1 frames"; } ;;
usb-serial/unplug) host_acts() { printf 'device_del dmx\n' >&4 && echo "run_guest: chip removed after $1 frames"; } ;;
usb-serial/unbound | model/*) host_acts() { :; } ;;
*) fail "run_guest.sh has no mode $mode for $chip" ;;
esac

# The guest's end: within its time, qemu without a fault and the guest's init without an error.
guest_ended() {
    local status=$1
    [ "$status" -ne 124 ] || fail "the guest did not end within 150 s (console: $(tail -c 300 "$run/console.log"))"
    [ "$status" -eq 0 ] || fail "qemu ended with status $status: $(cat "$run/qemu.log")"
    if grep -q DMXTEST-GUEST-ERROR "$run/console.log"; then fail "$(grep DMXTEST-GUEST-ERROR "$run/console.log")"; fi
}

# The emulated chip's run: the console and the monitor are pipes, through which the host sends the
# key or pulls the chip out once it has sent FRAMES frames, boot included.
emulated_chip_run() {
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
    trap 'kill "$qemu" "$console_reader" "$monitor_reader" 2>/dev/null || true' EXIT

    line_bytes() { stat -c %s "$run/line.bin" 2>/dev/null || echo 0; }
    local deadline=$((SECONDS + 120)) sent status=0
    while [ "$(line_bytes)" -lt $((frames * frame_size)) ]; do
        kill -0 "$qemu" 2>/dev/null || break
        [ "$SECONDS" -lt "$deadline" ] || fail "fewer than $frames frames after 120 s"
        sleep 0.1
    done
    sent=$(($(line_bytes) / frame_size))
    if kill -0 "$qemu" 2>/dev/null; then host_acts "$sent"; fi
    wait "$qemu" || status=$?
    qemu=
    exec 3>&- 4>&-
    wait "$console_reader" "$monitor_reader" || true
    guest_ended "$status"
}

# The chip model's run: the console is a file, and the files come back as a tar stream on the
# second serial port.
chip_model_run() {
    local status=0
    second_port_options "$run/files.tar"
    timeout 150 "${guest_command[@]}" \
        -serial "file:$run/console.log" "${second_port_options[@]}" \
        >"$run/qemu.log" 2>&1 || status=$?
    guest_ended "$status"
    tar -x -f "$run/files.tar" -C "$run" 2>/dev/null || fail "the guest sent back no files (console: $(tail -c 300 "$run/console.log"))"
}

if [ "$rig" = usb-serial ]; then emulated_chip_run; else chip_model_run; fi
echo "run_guest: $chip $mode: the guest has ended"
[ -z "$checker" ] || "$checker" "$chip" "$mode" "${value/default/255}" "$run" "$frames" "${options[@]}"

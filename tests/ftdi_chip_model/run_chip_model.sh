#!/bin/bash
# Boots the guest that prepare_guest.sh made with the chip model's init: the FTDI chip model on the
# guest's own USB bus (dummy_hcd), ftdi_sio bound to it, and dmxtest with our libftd2xx.so sending
# to it until the model types a key (key) or pulls itself out (unplug) once FRAMES breaks have
# begun; or careless_driver drives the model through usbfs instead, making faults (careless) or
# writing while CTS holds the buffer (held, with CHIP_MODEL_CTS=low); or escape_lines calls each
# escape function of our libftd2xx.so (escapes); or (controls) control_timing times FRAMES rounds
# of control transfers through the tty and, with no FTDI driver, of control transfers and frames'
# bulk writes through usbfs, VALUE unused. What the guest sent back (dmxtest's output and status, the receiver's summary, the
# model's report and, with CHIP_MODEL_VCD=on, its waveform) is left in RUN_FOLDER, and the
# checker, when one is given, judges it, the waveform too. With CHIP_MODEL_CTS=low the chip's CTS is held off all
# run: with RTS/CTS flow control it sends nothing.
# In a stalled run (with CHIP_MODEL_CTS=low) CTS flow control is set on the tty before dmxtest
# starts, and the key comes once the driver's trace says that the output stood still. A recover
# run and a pause run set it too, and the model holds CTS off once, mid-frame for 1.5 s, or at the
# frame's end for 0.5 s, when FRAMES breaks have begun.
#   run_chip_model.sh GUEST_FOLDER RUN_FOLDER FT232R|FT232H key|unplug|stalled|recover|pause|careless|held|escapes|controls FRAMES
#       VALUE|default [CHECKER]
set -euo pipefail

guest=$1 run=$2 chip=$3 mode=$4 frames=$5 value=$6 checker=${7:-}

fail() {
    echo "run_chip_model: $*" >&2
    exit 1
}

case "$chip" in FT232R | FT232H) ;; *) fail "the chip is FT232R or FT232H, not $chip" ;; esac
case "$mode" in
key | unplug | stalled | recover | pause | careless | held | escapes | controls) ;;
*) fail "mode is key, unplug, stalled, recover, pause, careless, held, escapes or controls, not $mode" ;;
esac
settings="rdinit=/opt/dmxtest/chip_model_guest_init.sh chipmodel.chip=$chip chipmodel.mode=$mode"
settings+=" chipmodel.frames=$frames chipmodel.value=${value#default}"
settings+=" chipmodel.vcd=${CHIP_MODEL_VCD:-off} chipmodel.cts=${CHIP_MODEL_CTS:-on}"
# Software emulation, as on any machine without KVM. One processor: the model's threads run in
# real time above everything of the host's, and with one processor their priorities also order
# them (a packet is taken before the request that followed it); two measured slower (CHIP_MODEL_CPUS
# gives another count, for the benchmarks).
# shellcheck source=../qemu/guest_machine.sh
. "$(dirname "${BASH_SOURCE[0]}")/../qemu/guest_machine.sh"
guest_boot "$guest" "${CHIP_MODEL_CPUS:-1}" "$settings" || exit 1

rm -rf "$run"
mkdir -p "$run"
second_port_options "$run/files.tar"
status=0
timeout 150 "${guest_command[@]}" \
    -serial "file:$run/console.log" "${second_port_options[@]}" \
    >"$run/qemu.log" 2>&1 || status=$?
[ "$status" -ne 124 ] || fail "the guest did not end within 150 s (console: $(tail -c 300 "$run/console.log"))"
[ "$status" -eq 0 ] || fail "qemu ended with status $status: $(cat "$run/qemu.log")"
if grep -q DMXTEST-GUEST-ERROR "$run/console.log"; then fail "$(grep DMXTEST-GUEST-ERROR "$run/console.log")"; fi
tar -x -f "$run/files.tar" -C "$run" 2>/dev/null || fail "the guest sent back no files (console: $(tail -c 300 "$run/console.log"))"
echo "run_chip_model: $chip $mode: the guest has ended"
waveform=
[ "${CHIP_MODEL_VCD:-off}" != on ] || waveform=waveform
[ -z "$checker" ] || "$checker" "$mode" "${value/default/255}" "$run" "$frames" $waveform

#!/bin/bash
# The frame's timing as asked against what the FTDI chip model measured of it at the chip: dmxtest
# and our libftd2xx.so in the QEMU guest, over the kernel's own ftdi_sio, on the FT232R model,
# FRAMES frames of 255 (100 by default) for each row, stopped by --frames; the least, mean and most
# break, mark after break and frame rate that the receiver's summary gives. A row asks for one
# option, a longer break (--break), mark after break (--mab) or a rate (--rate); "none" is the run
# without options, where the driver holds DMX512's least, 92 us and 12 us, and the rate is as fast
# as the driver and the rig allow. The rate's least is that of the longest period from break to
# break, its most that of the shortest. CHIP_MODEL_KERNEL and CHIP_MODEL_ARCH choose the guest, as
# for bench/chip_model.sh.
#   bench/chip_model_timing.sh [FRAMES]
# shellcheck source=chip_model_guest.sh
source "$(dirname "$0")/chip_model_guest.sh"
frames=${1:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prepare_chip_model_guest "$programs/libftd2xx.so" "$programs/ftdi_chip_model"
echo "FT232R model, $(cat "$guest/kernel/package"), $frames frames a row, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-18s %-8s %10s %10s %10s\n' figure asked least mean most

# row FIGURE OPTION ASKED: one run with --OPTION=ASKED (none: without it), and the figure's spread
# at the chip.
row() {
    local figure=$1 option=$2 asked=$3 run=$work/run options=()
    [ "$asked" = none ] || options=("--$option=$asked")
    bash "$root/tests/qemu/run_guest.sh" "$guest" "$run" FT232R counted "$frames" default "" "${options[@]}" > /dev/null
    grep -q '^0$' "$run/status" || { echo "dmxtest failed: $(tail -c 200 "$run/output")" >&2; exit 1; }
    awk -v figure="$figure" -v asked="$asked" '
        function field(name,    i) { for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0 }
        $1 == "total" && $2 == figure { least = field("min"); mean = field("mean"); most = field("max") }
        $1 == "total" && $2 == "break-to-break" && figure == "rate" { least = 1e6 / field("max"); mean = 1e6 / field("mean"); most = 1e6 / field("min") }
        END { printf "%-18s %-8s %10.1f %10.1f %10.1f\n", (figure == "rate" ? "rate (Hz)" : figure " (us)"), asked, least, mean, most }
    ' "$run/summary.txt"
}

for asked in none 200 500 1000; do row break break "$asked"; done
for asked in none 100 500; do row mab mab "$asked"; done
for asked in none 10 30 44; do row rate rate "$asked"; done

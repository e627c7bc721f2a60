#!/bin/bash
# Where the time of a frame goes with our Linux driver on the FTDI chip model: dmxtest and our
# libftd2xx.so in the QEMU guest, over the kernel's own ftdi_sio, sending FRAMES frames (200 by
# default) to the model of the chip given until the model types a key; then the per-frame budget
# as the chip's line had it (the receiver's summary and the model's report), means over the run
# with the least and most in brackets.
#   bench/chip_model.sh FT232R|FT232H [FRAMES [REVISION]]
# With REVISION, the libftd2xx.so in the guest is built from that revision of the tree, so that a
# driver before a change can be measured on the same model.
set -euo pipefail

chip=${1:?usage: bench/chip_model.sh FT232R|FT232H [FRAMES [REVISION]]}
frames=${2:-200}
revision=${3:-}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench-chip
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/tree" 2>/dev/null || true; rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDMXTEST_WINDOWS=OFF > /dev/null
cmake --build "$build" --target dmxtest ftd2xx_linux ftdi_chip_model > /dev/null
library=$build/libftd2xx.so
if [ -n "$revision" ]; then
    git -C "$root" worktree add -q --detach "$work/tree" "$revision"
    cmake -S "$work/tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
    cmake --build "$work/build" --target ftd2xx_linux > /dev/null
    library=$work/build/libftd2xx.so
fi

guest=$build/qemu
bash "$root/tests/qemu/prepare_guest.sh" "$guest" "$build/dmxtest" "$library" "$root/tests/qemu/guest_init.sh" \
    "$build/ftdi_chip_model" "$root/tests/ftdi_chip_model/chip_model_guest_init.sh" > /dev/null
run=$work/run
bash "$root/tests/ftdi_chip_model/run_chip_model.sh" "$guest" "$run" "$chip" key "$frames" 128 > /dev/null
grep -q "^0$" "$run/status" || { echo "dmxtest failed: $(tail -c 200 "$run/output")" >&2; exit 1; }

kernel=$(cat "$guest/kernel/package")
echo "$chip model, driver ${revision:-of this tree}, $kernel (HZ=250), $(grep -c '^frame ' "$run/summary.txt") frames"
awk '
    function spread(mean, least, most) { return sprintf("%8.1f us  (%.1f to %.1f)", mean, least, most) }
    function field(name,    i) { for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0 }
    FILENAME ~ /report/ && $1 == "idle-before-break-us" { idle = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /report/ && $1 == "frame-bytes-us" { bytes = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /report/ && $1 == "latency-timer" { latency = substr($2, 8) }
    FILENAME ~ /report/ && $1 == "drain-polls" { polls = sprintf("%8.2f     (%d to %d)", field("mean"), field("min"), field("max")) }
    FILENAME ~ /summary/ && $1 == "total" && $2 ~ /^frames=/ { rejected = field("rejected"); cut = field("cut"); under = field("data-in-break") }
    FILENAME ~ /summary/ && $1 == "total" && $2 == "break" { brk = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /summary/ && $1 == "total" && $2 == "mab" { mab = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /summary/ && $1 == "total" && $2 == "break-to-break" { period = field("mean"); periods = spread(period, field("min"), field("max")) }
    END {
        printf "idle line before the break %s\n", idle
        printf "break                      %s\n", brk
        printf "mark after break           %s\n", mab
        printf "the frame'"'"'s 513 bytes      %s\n", bytes
        printf "period (break to break)    %s\n", periods
        printf "frames a second            %8.1f\n", 1e6 / period
        printf "ratio to the line limit    %8.3f  (44.1 frames a second)\n", 1e6 / period / 44.1
        printf "modem-status polls a frame %s\n", polls
        printf "latency timer set to (ms)  %s\n", latency
        printf "rejected frames            %8d  (cut %d, bytes under a break %d)\n", rejected, cut, under
    }' "$run/report.txt" "$run/summary.txt"

#!/bin/bash
# Where the time of a frame goes with our Linux driver on the FTDI chip model: dmxtest and our
# libftd2xx.so in the QEMU guest, over the kernel's own ftdi_sio, sending FRAMES frames (200 by
# default) to the model of the chip given (a chip of tests/ftdi_chip_model/chip_types.cpp) until
# the model types a key; then the per-frame budget as the chip's line had it (the receiver's
# summary and the model's report), means over the run with the least and most in brackets; the
# model's own delays; and, from a second boot of the guest, the time of one control transfer as a
# program there sees it (200 rounds of TIOCMGET and TIOCCBRK on the tty), and, with no FTDI driver
# involved, of a modem-status request and a frame's bulk write through usbfs (200 each); and the
# figures the driver's close traced of the run.
#   bench/chip_model.sh CHIP [FRAMES [REVISION [MODEL_REVISION]]]
# With REVISION, the libftd2xx.so in the guest is built from that revision of the tree, so that a
# driver before a change can be measured on the same model; with MODEL_REVISION, the chip model
# is (an empty REVISION keeps this tree's driver): a model that answers the guest's init's
# describe=CHIP, as it does from its table of chips on. CHIP_MODEL_CPUS sets the guest's
# processors (1 by default); CHIP_MODEL_KERNEL and CHIP_MODEL_ARCH the guest's kernel and
# architecture, from tests/qemu/kernels (6.1 and amd64 by default). An ARM guest runs the ARM
# build's programs (cmake/arm_builds.cmake), of this tree only.
set -euo pipefail

chip=${1:?usage: bench/chip_model.sh CHIP [FRAMES [REVISION [MODEL_REVISION]]]}
frames=${2:-200}
revision=${3:-}
model_revision=${4:-}

# shellcheck source=chip_model_guest.sh
source "$(dirname "$0")/chip_model_guest.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$arch" = amd64 ] || [ -z "$revision$model_revision" ] || { echo "REVISION and MODEL_REVISION are for the amd64 guest" >&2; exit 1; }

# The target built from REVISION's files, kept in the bench's build folder for the next run; its path.
built_at() {
    local revision=$1 target=$2 file=$3 tree=$build/at-$1
    if [ ! -d "$tree" ]; then
        mkdir -p "$tree"
        git -C "$root" archive "$revision" | tar -x -C "$tree"
        cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDMXTEST_WINDOWS=OFF > /dev/null
    fi
    cmake --build "$tree/build" --target "$target" > /dev/null
    find "$tree/build" -maxdepth 1 -name "$file" | head -n 1
}

library=$programs/libftd2xx.so model=$programs/ftdi_chip_model
[ -z "$revision" ] || library=$(built_at "$revision" ftd2xx_linux libftd2xx.so)
[ -z "$model_revision" ] || model=$(built_at "$model_revision" ftdi_chip_model ftdi_chip_model)

prepare_chip_model_guest "$library" "$model"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
run=$work/run
bash "$root/tests/qemu/run_guest.sh" "$guest" "$run" "$chip" key "$frames" 128 > /dev/null
grep -q "^0$" "$run/status" || { echo "dmxtest failed: $(tail -c 200 "$run/output")" >&2; exit 1; }
controls=$work/controls
bash "$root/tests/qemu/run_guest.sh" "$guest" "$controls" "$chip" controls 200 default > /dev/null

kernel=$(cat "$guest/kernel/package")
hz=$(sed -n 's/^CONFIG_HZ=//p' "$guest/kernel/config")
echo "$chip model ${model_revision:-of this tree}, driver ${revision:-of this tree}, $kernel (HZ=$hz), ${CHIP_MODEL_CPUS:-1} processor(s), $(grep -c '^frame ' "$run/summary.txt") frames"
echo "load average before and after    $load_before / $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
    function spread(mean, least, most) { return sprintf("%8.1f us  (%.1f to %.1f)", mean, least, most) }
    function field(name,    i) { for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0 }
    FILENAME ~ /report/ && $1 == "idle-before-break-us" { idle = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /report/ && $1 == "frame-bytes-us" { bytes = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /report/ && $1 == "latency-timer" { latency = substr($2, 8) }
    FILENAME ~ /report/ && $1 == "drain-polls" { polls = sprintf("%8.2f     (%d to %d)", field("mean"), field("min"), field("max")) }
    FILENAME ~ /report/ && $1 == "deciding-us" { deciding = spread(field("mean"), field("min"), field("max")) }
    FILENAME ~ /report/ && $1 == "reader-late-us" { late = field("count") ? spread(field("mean"), field("min"), field("max")) : "    none: the buffer never filled" }
    FILENAME ~ /output/ && $1 == "tiocmget-us" { tiocmget = sprintf("%8.1f us  (median; %.1f to %.1f)", field("median"), field("min"), field("max")) }
    FILENAME ~ /output/ && $1 == "tioccbrk-us" { tioccbrk = sprintf("%8.1f us  (median; %.1f to %.1f)", field("median"), field("min"), field("max")) }
    FILENAME ~ /output/ && $1 == "usbfs-modem-status-us" { usbfs_status = sprintf("%8.1f us  (median; %.1f to %.1f)", field("median"), field("min"), field("max")) }
    FILENAME ~ /output/ && $1 == "usbfs-513-bytes-us" { usbfs_frame = sprintf("%8.1f us  (median; %.1f to %.1f)", field("median"), field("min"), field("max")) }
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
        printf "the model deciding a request %s\n", deciding == "" ? "not measured by this model" : deciding
        printf "the model late for a packet  %s\n", late == "" ? "not measured by this model" : late
        printf "TIOCMGET from user space   %s\n", tiocmget
        printf "TIOCCBRK from user space   %s\n", tioccbrk
        printf "modem status through usbfs %s\n", usbfs_status
        printf "513 bytes through usbfs    %s\n", usbfs_frame
    }' "$run/report.txt" "$run/summary.txt" "$controls/output"
# The key run is traced: what the driver measured of it, as its close says.
echo "the driver's trace at the close: $(tail -n 1 "$run/trace")"

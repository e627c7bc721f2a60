#!/bin/bash
# Instructions per pass of dmxtest's transmit loop in our Linux driver: linux_loop's break on, break
# off and write of a frame on a pseudo-terminal, counted by callgrind in the driver's three calls,
# as the difference between runs of 1000 and 2000 frames, so that the open and the close drop out.
# With a REVISION, the driver is that revision's, under this tree's loop and rig. Each run sends
# its frames at the line's pace (about 23 ms a frame), so the two take about 70 s.
#   bench/linux_instructions.sh [REVISION]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source=$root
build=$root/build-bench-linux
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${1:-}" ]; then
    source=$work/source
    mkdir "$source"
    git -C "$root" archive HEAD | tar -x -C "$source"
    rm -rf "$source/driver/linux"
    git -C "$root" archive "$1" driver/linux | tar -x -C "$source"
    build=$source/build
fi
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDMXTEST_QEMU_TESTS=OFF > /dev/null
cmake --build "$build" --target linux_loop_bench > /dev/null

count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/calls.$1" "$build/linux_loop_bench" "$1" 2> "$work/errors.$1" ||
        { cat "$work/errors.$1" >&2; exit 1; }
    callgrind_annotate --inclusive=yes "$work/calls.$1" > "$work/annotated.$1"
}
inclusive() { awk -v name="$2" '$0 ~ "\\?\\?\\?:" name "[ (]" { gsub(",", "", $1); print $1; exit }' "$work/annotated.$1"; }

count 1000
count 2000
per_pass() { echo $(( ($2 - $1) / 1000 )); }
all=0
for operation in FT_W32_SetCommBreak FT_W32_ClearCommBreak FT_W32_WriteFile; do
    instructions=$(per_pass "$(inclusive 1000 $operation)" "$(inclusive 2000 $operation)")
    echo "  $operation: $instructions"
    all=$((all + instructions))
done
echo "instructions per loop pass in the Linux driver (break on, break off, write): $all"

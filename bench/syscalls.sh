#!/bin/bash
# System calls per pass of dmxtest's transmit loop on the unpaced virtual line, counted by
# strace -c: the difference between runs of 1000 and 2000 frames, so that start and end drop out.
# The output goes to a file, where it is fully buffered.
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

calls() { awk '$NF == "total" { print $(NF - 2) }' "$work/trace.$1"; }

for frames in 1000 2000; do
    DMXTEST_VIRTUAL_PACING=off run_frames "$frames" strace -f -c -o "$work/trace.$frames"
done
awk -v a="$(calls 1000)" -v b="$(calls 2000)" 'BEGIN { printf "system calls per loop pass: %.3f\n", (b - a) / 1000 }'

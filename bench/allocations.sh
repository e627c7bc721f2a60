#!/bin/bash
# Heap allocations per pass of dmxtest's transmit loop on the unpaced virtual line, counted by
# valgrind: the difference between runs of 1000 and 2000 frames. Also with the virtual
# interface's record, waveform and summary written, which allocate only when asked for.
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

allocations() { sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/errors" | tr -d ,; }

per_pass() {
    local a b
    DMXTEST_VIRTUAL_PACING=off run_frames 1000 env "$@" valgrind --tool=memcheck
    a=$(allocations)
    DMXTEST_VIRTUAL_PACING=off run_frames 2000 env "$@" valgrind --tool=memcheck
    b=$(allocations)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", (b - a) / 1000 }'
}

echo "heap allocations per loop pass: $(per_pass)"
echo "  with the record: $(per_pass DMXTEST_VIRTUAL_RECORD="$work/record")"
echo "  with the waveform and the summary: $(per_pass DMXTEST_VIRTUAL_VCD="$work/line.vcd" DMXTEST_VIRTUAL_SUMMARY="$work/summary")"

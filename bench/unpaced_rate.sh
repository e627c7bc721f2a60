#!/bin/bash
# Frames per second on the unpaced virtual line: what dmxtest's loop and the virtual interface
# manage when the line takes no time. FRAMES frames (2000000 by default), timed by perf.
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
frames=${1:-2000000}

DMXTEST_VIRTUAL_PACING=off run_frames "$frames" perf stat -x, -e duration_time -o "$work/stat"
awk -F, -v frames="$frames" -v line_frame_ns="$line_frame_ns" '
    $3 == "duration_time" { elapsed_ns = $1 }
    END {
        rate = frames / (elapsed_ns / 1e9)
        printf "%d frames in %.3f s: %.0f frames/s, %.0f times the line limit\n", frames, elapsed_ns / 1e9, rate, rate * line_frame_ns / 1e9
    }' "$work/stat"

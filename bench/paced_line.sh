#!/bin/bash
# The frame rate on the paced virtual line against the line's own limit, and the CPU time that
# dmxtest and the virtual interface take per second of sending: both from one run of FRAMES
# frames (1000 by default, 23 s), timed by perf.
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
frames=${1:-1000}

run_frames "$frames" perf stat -x, -e task-clock,duration_time -o "$work/stat"
awk -F, -v frames="$frames" -v line_frame_ns="$line_frame_ns" '
    $3 == "task-clock" { cpu_ms = $1 }
    $3 == "duration_time" { elapsed_ns = $1 }
    END {
        limit = 1e9 / line_frame_ns
        rate = frames / (elapsed_ns / 1e9)
        printf "%d frames in %.3f s: %.3f frames/s; the line limit is %.3f frames/s\n", frames, elapsed_ns / 1e9, rate, limit
        printf "frame rate / line limit: %.2f %%\n", 100 * rate / limit
        printf "CPU: %.1f ms in %.3f s of sending: %.2f %% of one core\n", cpu_ms, elapsed_ns / 1e9, 100 * cpu_ms * 1e6 / elapsed_ns
    }' "$work/stat"

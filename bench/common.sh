# shellcheck shell=bash
# Sourced by each benchmark: an optimised build of dmxtest and the virtual interface in
# build-bench/, apart from the test trees, and a way to send an exact number of frames.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
dmxtest=$build/dmxtest
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" --target dmxtest ftd2xx_virtual > /dev/null
export LD_LIBRARY_PATH=$build/virtual

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One frame at the line's limit: the least break and mark after break and 513 bytes, in ns, as
# driver/common/dmx512.h gives DMX512's figures.
"${CXX:-c++}" -std=c++20 -I"$root" -x c++ -o "$work/line_frame" - <<'EOF'
#include "driver/common/dmx512.h"

#include <cstdio>

int main() {
    const auto period = dmx512::least_period(dmx512::least_break, dmx512::least_mark_after_break, dmx512::most_slots);
    std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(period).count()));
}
EOF
# shellcheck disable=SC2034 # read by the benchmarks that source this file
line_frame_ns=$("$work/line_frame")

# Runs dmxtest for exactly FRAMES frames (the break after them is made to fail) under the command
# that follows, its output in a file as a run without a console has it. It runs in a session of
# its own, without a controlling terminal, so that the figures are the same whether the script is
# started from a terminal or not: with one, each pass's key test would look at it.
run_frames() {
    local frames=$1
    shift
    DMXTEST_VIRTUAL_FAIL=setbreak@$((frames + 1)) setsid --wait "$@" "$dmxtest" > "$work/output" 2> "$work/errors" < /dev/null || true
    if ! tail -c 100 "$work/output" | grep -q "#$frames SetCommBreak failed!"; then
        echo "dmxtest did not send $frames frames:" >&2
        tail -c 300 "$work/output" "$work/errors" >&2
        exit 1
    fi
}

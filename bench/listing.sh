#!/bin/bash
# The time the Linux driver takes to list forged ttys as dmxtest lists them (count, each
# description, device 0's again), on a fake sysfs tree: 2000 ttys, or the number given.
#   bench/listing.sh [TTYS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench-listing
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDMXTEST_QEMU_TESTS=OFF > /dev/null
cmake --build "$build" --target listing_bench > /dev/null
"$build/listing_bench" "${1:-2000}"

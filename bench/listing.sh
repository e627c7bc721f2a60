#!/bin/bash
# The time the Linux driver takes to list forged ttys as dmxtest lists them (count, each
# description, device 0's again), on a fake sysfs tree: 2000 ttys, or the number given. With a
# REVISION, the driver is that revision's, under this tree's benchmark and fake sysfs.
#   bench/listing.sh [TTYS [REVISION]]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source=$root
build=$root/build-bench-listing
if [ -n "${2:-}" ]; then
    source=$(mktemp -d)
    trap 'rm -rf "$source"' EXIT
    git -C "$root" archive HEAD | tar -x -C "$source"
    rm -rf "$source/driver"
    git -C "$root" archive "$2" driver | tar -x -C "$source"
    build=$source/build
fi
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDMXTEST_QEMU_TESTS=OFF > /dev/null
cmake --build "$build" --target listing_bench > /dev/null
"$build/listing_bench" "${1:-2000}"

# shellcheck shell=bash
# Sourced by the chip model's benchmarks: an optimised build, in build-bench-chip/, of the programs
# that the QEMU guest runs, and that guest's folder. CHIP_MODEL_KERNEL and CHIP_MODEL_ARCH choose
# the guest's kernel and architecture from tests/qemu/kernels (6.1 and amd64 by default); an ARM
# guest runs the ARM build's programs (cmake/arm_builds.cmake).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench-chip
arch=${CHIP_MODEL_ARCH:-amd64} version=${CHIP_MODEL_KERNEL:-6.1}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDMXTEST_WINDOWS=OFF > /dev/null
if [ "$arch" = amd64 ]; then
    programs=$build
    cmake --build "$build" --target dmxtest ftd2xx_linux ftdi_chip_model careless_driver control_timing > /dev/null
else
    programs=$build/arm/$arch
    cmake --build "$build" --target "dmxtest_$arch" > /dev/null
fi
guest=$build/qemu/$arch-$version

# prepare_chip_model_guest LIBRARY MODEL: the guest, with this build's dmxtest and test programs,
# and the libftd2xx.so and chip model given.
prepare_chip_model_guest() {
    bash "$root/tests/qemu/prepare_guest.sh" "$guest" "$arch" "$version" "$programs/dmxtest" "$1" \
        "$root/tests/qemu/guest_init.sh" "$2" "$programs/careless_driver" "$programs/control_timing" > /dev/null
}

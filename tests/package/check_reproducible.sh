#!/bin/bash
# The packages of this tree are the same bytes from two builds made at different times in folders
# of different names and lengths: the tree built from scratch in WORK_DIR/build and in
# WORK_DIR/another-build-folder, packed by `cpack` each time (the Debian package, the zips with the
# Windows builds, the ARM builds' Debian packages), and each package of the second build compared
# with the first's. The file times are those of the last commit (cmake/package_times.cmake).
#   check_reproducible.sh CMAKE CPACK SOURCE_DIR WORK_DIR WINDOWS ARM
set -euo pipefail

cmake=$1 cpack=$2 source=$3 work=$4 windows=$5 arm=$6
checker=check_reproducible
# shellcheck source=make_packages.sh
. "$(dirname "$0")/make_packages.sh"
build_and_pack() { # BUILD_DIR PACKAGES_DIR
    local build=$1 packages=$2
    rm -rf "$build"
    "$cmake" -S "$source" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DDMXTEST_WINDOWS="$windows" \
        -DDMXTEST_ARM="$arm" >"$work/build.log" 2>&1 &&
        "$cmake" --build "$build" -j4 >>"$work/build.log" 2>&1 || fail "the build failed:"$'\n'"$(tail -n 30 "$work/build.log")"
    local generator=DEB
    [ "$windows" = OFF ] || generator="DEB;ZIP"
    make_packages "$generator" "$cpack" "$build" "$packages"
    if [ "$arm" = ON ]; then
        for architecture in arm64 armhf; do
            make_packages DEB "$cpack" "$build/arm/$architecture" "$packages/$architecture"
            mv "$packages/$architecture"/*.deb "$packages/"
        done
    fi
    rm -rf "$build"
}
mkdir -p "$work"
build_and_pack "$work/build" "$work/first"
# A second later at least, so that any time of the build's own would differ.
sleep 1
build_and_pack "$work/another-build-folder" "$work/second"
packages=$(cd "$work/first" && ls -- *.deb *.zip 2>/dev/null || true)
expected=1
[ "$windows" = OFF ] || expected=$((expected + 2))
[ "$arm" = OFF ] || expected=$((expected + 2))
[ "$(wc -w <<<"$packages")" = "$expected" ] || fail "cpack made [$(echo $packages)], not $expected packages"
for package in $packages; do
    cmp -- "$work/first/$package" "$work/second/$package" >"$work/cmp" 2>&1 ||
        fail "$package differs between the two builds: $(cat "$work/cmp")"
done
echo "the same bytes from both builds, in $work/build and $work/another-build-folder: $(echo $packages)"

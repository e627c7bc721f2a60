#!/bin/bash
# The packages of this tree are the same bytes from two builds made at different times: the
# tree built twice from scratch in WORK_DIR/build, packed by `cpack` each time (the Debian package,
# and the zips with the Windows builds), and each package of the second build compared with the
# first's. The file times are those of the last commit (cmake/package_times.cmake).
#   check_reproducible.sh CMAKE CPACK SOURCE_DIR WORK_DIR WINDOWS
set -euo pipefail

cmake=$1 cpack=$2 source=$3 work=$4 windows=$5
checker=check_reproducible
# shellcheck source=make_packages.sh
. "$(dirname "$0")/make_packages.sh"
build=$work/build
build_and_pack() { # PACKAGES_DIR
    rm -rf "$build"
    "$cmake" -S "$source" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DDMXTEST_WINDOWS="$windows" >"$work/build.log" 2>&1 &&
        "$cmake" --build "$build" -j4 >>"$work/build.log" 2>&1 || fail "the build failed:"$'\n'"$(tail -n 30 "$work/build.log")"
    local generator=DEB
    [ "$windows" = OFF ] || generator="DEB;ZIP"
    make_packages "$generator" "$cpack" "$build" "$1"
}
mkdir -p "$work"
build_and_pack "$work/first"
# A second later at least, so that any time of the build's own would differ.
sleep 1
build_and_pack "$work/second"
packages=$(cd "$work/first" && ls -- *.deb *.zip 2>/dev/null || true)
expected=1
[ "$windows" = OFF ] || expected=3
[ "$(wc -w <<<"$packages")" = "$expected" ] || fail "cpack made [$(echo $packages)], not $expected packages"
for package in $packages; do
    cmp -- "$work/first/$package" "$work/second/$package" >"$work/cmp" 2>&1 ||
        fail "$package differs between the two builds: $(cat "$work/cmp")"
done
echo "the same bytes from both builds: $(echo $packages)"

#!/bin/bash
# `cpack` in a build tree that is configured but not built, as after the README's first command:
# the zips and each ARM package say what to build first, and make nothing.
#   check_packages_before_build.sh CMAKE CPACK SOURCE_DIR WORK_DIR WINDOWS ARM
set -euo pipefail

cmake=$1 cpack=$2 source=$3 work=$4 windows=$5 arm=$6
checker=check_packages_before_build
# shellcheck source=make_packages.sh
. "$(dirname "$0")/make_packages.sh"
build=$work/build
rm -rf "$work"
"$cmake" -S "$source" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DDMXTEST_WINDOWS="$windows" -DDMXTEST_ARM="$arm" \
    >"$work.log" 2>&1 || fail "the configuration failed:"$'\n'"$(cat "$work.log")"

# FOLDER GENERATOR: cpack there fails, names the build of everything and makes no package.
says_what_to_build() {
    local folder=$1 generator=$2 status=0
    (cd "$folder" && "$cpack" -G "$generator") >"$work/cpack.log" 2>&1 || status=$?
    local said
    said=$(tr -s ' \n' ' ' <"$work/cpack.log")
    [ "$status" != 0 ] && [[ $said == *"which are built by a build of everything: cmake --build $build"* ]] ||
        fail "cpack -G $generator in $folder ended with status $status and said:"$'\n'"$(cat "$work/cpack.log")"
    ! ls "$folder"/*.deb "$folder"/*.zip >/dev/null 2>&1 || fail "cpack -G $generator in $folder made a package"
    echo "cpack -G $generator in $folder says what to build first"
}
[ "$windows" = OFF ] || says_what_to_build "$build" ZIP
if [ "$arm" = ON ]; then
    for architecture in arm64 armhf; do says_what_to_build "$build/arm/$architecture" DEB; done
fi

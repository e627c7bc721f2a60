#!/bin/bash
# The build type each generator gets when none is given, and the one given kept; with Ninja
# Multi-Config, a build that names no configuration makes a dmxtest that runs; and a system the
# build is not for refused at the configure.
#   build_types_test.sh CMAKE SOURCE_DIR WORK_DIR
set -euo pipefail

cmake=$1
source_dir=$2
work=$3
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Configures a build tree of its own; prints the cache variable named, or the configure's output
# when it fails.
configure() {
    local name=$1 variable=$2 tree=$work/$1
    shift 2
    rm -rf "$tree"
    "$cmake" -S "$source_dir" -B "$tree" -DBUILD_TESTING=OFF -DDMXTEST_WINDOWS=OFF "$@" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; return 1; }
    sed -n "s/^$variable:[A-Z]*=//p" "$tree/CMakeCache.txt"
}

mkdir -p "$work"
# NAME CACHE_VARIABLE EXPECTED GENERATOR [OPTION]
while read -r name variable expected generator option; do
    generator=${generator//_/ }
    value=$(configure "$name" "$variable" -G "$generator" ${option:+"$option"}) ||
        { fail "$name: the configure failed: $value"; continue; }
    [ "$value" = "$expected" ] || fail "$name: $variable is \"$value\", not $expected"
done <<CASES
single CMAKE_BUILD_TYPE RelWithDebInfo Ninja
single-given CMAKE_BUILD_TYPE Debug Ninja -DCMAKE_BUILD_TYPE=Debug
multi CMAKE_DEFAULT_BUILD_TYPE RelWithDebInfo Ninja_Multi-Config
multi-given CMAKE_DEFAULT_BUILD_TYPE Debug Ninja_Multi-Config -DCMAKE_DEFAULT_BUILD_TYPE=Debug
CASES

multi=$work/multi
if [ -f "$multi/CMakeCache.txt" ]; then
    if "$cmake" --build "$multi" --target dmxtest ftd2xx_virtual -j 4 >"$work/multi-build.log" 2>&1; then
        expected=$'Number of devices: 1\nDevice 0: Virtual DMX512 Interface\nSet DMX channel values to: 255\n'
        expected+='Sending DMX frame #0 Sending DMX frame #1 Sending DMX frame #2 SetCommBreak failed!'
        status=0
        output=$(LD_LIBRARY_PATH=$multi/virtual/RelWithDebInfo DMXTEST_VIRTUAL_FAIL=setbreak@3 \
            timeout 60 "$multi/RelWithDebInfo/dmxtest" </dev/null 2>&1) || status=$?
        # Each progress message begins with a carriage return, which goes back over the last.
        [ "$status" = 255 ] && [ "${output//$'\r'/}" = "$expected" ] ||
            fail "multi: RelWithDebInfo/dmxtest ended with status $status, printing: $output"
    else
        fail "multi: the build without --config failed: $(tail -n 20 "$work/multi-build.log")"
    fi
fi

if output=$(configure other-system CMAKE_BUILD_TYPE -G Ninja -DCMAKE_SYSTEM_NAME=FreeBSD); then
    fail "other-system: a configure for FreeBSD went through"
elif ! grep -q "dmxtest builds on Linux, and for Windows with mingw-w64; not for FreeBSD" <<<"$output"; then
    fail "other-system: the configure failed otherwise: $output"
fi

[ "$failures" = 0 ] || exit 1
rm -rf "$work"
echo "each generator gets its build type, and a build for another system is refused"

#!/bin/bash
# Builds dmxtest and runs every test on a Debian machine, from nothing but this tree: installs the
# packages of .ci/packages that are missing, then configures build/, builds it and runs ctest.
# Arguments go to the configure step, for example -DDMXTEST_QEMU_TESTS=OFF.
#
#   tools/test.sh [CMAKE_OPTION...]
#
# The packages are installed with apt-get as root, or through sudo when it can ask for a password
# or needs none; otherwise the script stops before building and prints the command to run as root.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
package_list=$root/.ci/packages

say() { echo "tools/test.sh: $*"; }

missing_packages() {
    local package
    for package in $(grep -v '^#' "$package_list"); do
        dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii' || echo "$package"
    done
}

# The command that installs them, as root, or empty when the script cannot become root.
root_command() {
    if [ "$(id -u)" = 0 ]; then
        echo env
    elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
        echo sudo env
    fi
}

install_missing_packages() {
    command -v dpkg-query >/dev/null || { say "needs a Debian machine: dpkg-query not found"; exit 1; }
    local missing as_root
    missing=$(missing_packages | xargs)
    [ -n "$missing" ] || return 0
    as_root=$(root_command)
    if [ -z "$as_root" ]; then
        say "missing packages: $missing"
        say "not root and no sudo to install them; as root, run this, then tools/test.sh again:"
        echo "    apt-get update && apt-get install -y --no-install-recommends $missing"
        exit 1
    fi
    say "installing the missing packages: $missing"
    # shellcheck disable=SC2086 # the package names are words
    $as_root DEBIAN_FRONTEND=noninteractive apt-get update
    # shellcheck disable=SC2086
    $as_root DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# What ctest ran, from the options the build tree was configured with.
report() {
    local ran=("the unit tests" "the tool on the virtual interface" "the Linux driver" "the man page and the Debian package")
    local left_out=()
    if [ "$(cached DMXTEST_WINDOWS)" = ON ]; then ran+=("the Windows builds under wine")
    else left_out+=("the Windows builds (DMXTEST_WINDOWS=OFF)"); fi
    if [ "$(cached DMXTEST_QEMU_TESTS)" = ON ]; then ran+=("the Linux driver in QEMU, on its emulated FTDI chip and on our chip model")
    else left_out+=("the QEMU test (DMXTEST_QEMU_TESTS=OFF)"); fi
    if [ "$(cached DMXTEST_SANITIZE)" = ON ]; then ran+=("all of it under ASan and UBSan")
    else left_out+=("the sanitizer run (a build of its own with -DDMXTEST_SANITIZE=ON -DDMXTEST_WINDOWS=OFF)"); fi
    left_out+=("the benchmarks (bench/)")
    say "ran in $build, configured with: ${*:-no options}"
    say "  tested: $(IFS=';'; echo "${ran[*]}" | sed 's/;/, /g')"
    say "  left out: $(IFS=';'; echo "${left_out[*]}" | sed 's/;/, /g')"
}

install_missing_packages
cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=ON "$@"
cmake --build "$build"
status=0
ctest --test-dir "$build" --output-on-failure || status=$?
report "$@"
exit "$status"

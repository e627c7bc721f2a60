#!/bin/bash
# Builds dmxtest and runs every test on a Debian machine, from nothing but this tree: installs the
# packages of .ci/packages that are missing, saying first how many and how large a download, then
# configures build/ with every group of tests and the Windows builds asked for, builds it and runs
# ctest. Arguments go to the configure step, for example -DDMXTEST_QEMU_TESTS=OFF, which also
# leaves out the packages listed for that group.
#
#   tools/test.sh [CMAKE_OPTION...]
#
# The packages are installed with apt-get as root, or through sudo when it can ask for a password
# or needs none; otherwise the script stops before building and prints the command to run as root.
# It ends with what it tested and left out, then a line for each of its two runs of ctest, the
# tests but QEMU's and the QEMU tests, with their totals and seconds, and the seconds of it all.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
package_list=$root/.ci/packages

say() { echo "tools/test.sh: $*"; }

# Every group of tests, and the Windows builds, is asked for explicitly, so that none is left out
# for want of a tool; an argument given to the script can still turn one off.
groups=(DMXTEST_TOOL_TESTS DMXTEST_PACKAGE_TESTS DMXTEST_QEMU_TESTS DMXTEST_WINDOWS DMXTEST_ARM)

# The value that the arguments give an option (-DNAME=VALUE or -DNAME:TYPE=VALUE; the last wins).
option_value() {
    local name=$1 argument value=
    shift
    for argument in "$@"; do
        [[ $argument =~ ^-D$name(:[A-Za-z]+)?=(.*)$ ]] && value=${BASH_REMATCH[2]}
    done
    echo "$value"
}

# The packages of the list, but those under an option that the arguments turn off.
wanted_packages() {
    local line taken=1 value
    while read -r line; do
        case $line in
        '' | '#'*) ;;
        '['*']')
            value=$(option_value "${line:1:${#line}-2}" "$@")
            [[ ${value^^} =~ ^(OFF|0|NO|FALSE|N)$ ]] && taken=0 || taken=1
            ;;
        *) [ "$taken" = 0 ] || echo "$line" ;;
        esac
    done <"$package_list"
}

missing_packages() {
    local package
    for package in $(wanted_packages "$@" | sort -u); do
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

# What apt-get says it would install: the number of packages and the download, from its own
# summary, without installing anything.
announce_install() {
    local summary count download
    # shellcheck disable=SC2086
    summary=$($as_root DEBIAN_FRONTEND=noninteractive apt-get install --no-install-recommends --assume-no $missing 2>&1 || true)
    count=$(sed -n 's/^.* \([0-9][0-9]*\) newly installed.*$/\1/p' <<<"$summary" | head -n 1)
    download=$(sed -n 's/^Need to get \([^/]*\)\( of archives\|\/\).*$/\1/p' <<<"$summary" | head -n 1)
    if [ -n "$count" ]; then say "apt-get will install $count packages, a download of ${download:-0 B}"
    else say "apt-get gives no estimate:"$'\n'"$summary"; fi
}

# The QEMU tests fetch a Debian kernel package for each guest of tests/qemu/kernels (those that
# DMXTEST_QEMU_KERNELS names, when it is given) into the build tree when they first run; their
# names and sizes come from the package lists of the tests' own apt configuration, fetched here.
announce_kernels() {
    [[ $(option_value DMXTEST_QEMU_TESTS "$@") == ON ]] || return 0
    local chosen arm arch version suite name package size total=0 kernels=()
    chosen=";$(option_value DMXTEST_QEMU_KERNELS "$@");"
    arm=$(option_value DMXTEST_ARM "$@")
    # shellcheck source=../tests/qemu/guest_machine.sh
    . "$root/tests/qemu/guest_machine.sh"
    # shellcheck source=../tests/qemu/kernel_apt.sh
    . "$root/tests/qemu/kernel_apt.sh"
    while read -r arch version suite; do
        name=$arch-$version
        [ "$arch" != amd64 ] || name=$version
        [ "$chosen" = ";;" ] || [[ $chosen == *";$name;"* ]] || continue
        # The ARM guests, with busybox-static of their architecture, come with the ARM builds.
        [ "$arch" = amd64 ] || [[ ! ${arm^^} =~ ^(OFF|0|NO|FALSE|N)$ ]] || continue
        [ ! -e "$build/qemu/$name/kernel/package" ] || continue
        guest_machine "$arch" || continue
        kernel_apt_use "$build/qemu/$name/apt" "$arch" "$suite"
        kernel_apt_update 2>/dev/null || { say "the package lists of $suite cannot be fetched"; continue; }
        package=$(kernel_apt_package "$machine_kernel")
        size=$(kernel_apt_cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Size: //p' | head -n 1)
        kernels+=("$package")
        total=$((total + ${size:-0}))
    done < <(grep -v '^#' "$root/tests/qemu/kernels")
    [ "${#kernels[@]}" = 0 ] ||
        say "the QEMU tests will download ${#kernels[@]} kernels, $((total / 1000000)) MB, when they first run: ${kernels[*]}"
}

install_missing_packages() {
    command -v dpkg-query >/dev/null || { say "needs a Debian machine: dpkg-query not found"; exit 1; }
    local missing as_root
    missing=$(missing_packages "$@" | xargs)
    [ -n "$missing" ] || { announce_kernels "$@"; return 0; }
    as_root=$(root_command)
    if [ -z "$as_root" ]; then
        say "missing packages: $missing"
        say "not root and no sudo to install them; as root, run this, then tools/test.sh again:"
        echo "    apt-get update && apt-get install -y --no-install-recommends $missing"
        exit 1
    fi
    say "missing packages: $missing"
    # shellcheck disable=SC2086 # the package names are words
    $as_root DEBIAN_FRONTEND=noninteractive apt-get update
    announce_install
    announce_kernels "$@"
    # shellcheck disable=SC2086
    $as_root DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# What ctest ran, from the options the build tree was configured with.
report() {
    local ran=() left_out=()
    if [ "$(cached DMXTEST_TOOL_TESTS)" = ON ]; then ran+=("the unit tests" "the tool on the virtual interface" "the Linux driver")
    else left_out+=("the tests of the tool and its drivers (DMXTEST_TOOL_TESTS=$(cached DMXTEST_TOOL_TESTS))"); fi
    if [ "$(cached DMXTEST_PACKAGE_TESTS)" = ON ]; then ran+=("the man page and the Debian package")
    else left_out+=("the man page and the Debian package (DMXTEST_PACKAGE_TESTS=$(cached DMXTEST_PACKAGE_TESTS))"); fi
    if [ "$(cached DMXTEST_WINDOWS)" = ON ]; then ran+=("the Windows builds, their zips and their tests under wine")
    else left_out+=("the Windows builds (DMXTEST_WINDOWS=$(cached DMXTEST_WINDOWS))"); fi
    if [ "$(cached DMXTEST_ARM)" = ON ]; then ran+=("the ARM builds, their packages under qemu-user and with the QEMU tests in ARM guests")
    else left_out+=("the ARM builds (DMXTEST_ARM=$(cached DMXTEST_ARM))"); fi
    if [ "$(cached DMXTEST_QEMU_TESTS)" = ON ]; then ran+=("the Linux driver in QEMU, on its emulated FTDI chip and on our chip model")
    else left_out+=("the QEMU test (DMXTEST_QEMU_TESTS=$(cached DMXTEST_QEMU_TESTS))"); fi
    if [ "$(cached DMXTEST_SANITIZE)" = ON ]; then ran+=("all of it under ASan and UBSan")
    else left_out+=("the sanitizer run (a build of its own with -DDMXTEST_SANITIZE=ON -DDMXTEST_WINDOWS=OFF)"); fi
    left_out+=("the benchmarks (bench/)")
    say "ran in $build, configured with: ${*:-no options}"
    say "  tested: $(IFS=';'; echo "${ran[*]}" | sed 's/;/, /g')"
    say "  left out: $(IFS=';'; echo "${left_out[*]}" | sed 's/;/, /g')"
}

# The totals of a run of ctest, from the summary it printed (LOG): ctest counts a skipped test among
# those passed, and lists it as Skipped among those that did not run.
ctest_totals() {
    local log=$1 status=$2 counts failed total skipped
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log")
    if [ -z "$counts" ]; then
        [ "$status" = 0 ] && echo "none found" || echo "ctest ended with status $status before its totals"
        return
    fi
    read -r failed total <<<"$counts"
    skipped=$(sed -n '/^The following tests did not run:$/,/^$/p' "$log" | grep -c ' (Skipped)$' || true)
    echo "$((total - failed - skipped)) passed, $failed failed, $skipped skipped"
}

# Runs ctest with the arguments, its output kept in LOG too, and notes the run's totals and seconds
# under NAME for the end.
totals=()
run_ctest() {
    local name=$1 log=$2 start=$SECONDS result=0
    shift 2
    ctest "$@" | tee "$log" || result=$?
    totals+=("$name: $(ctest_totals "$log" "$result"), $((SECONDS - start)) s")
    return "$result"
}

asked=(-DBUILD_TESTING=ON)
for group in "${groups[@]}"; do asked+=("-D$group=ON"); done
install_missing_packages "${asked[@]}" "$@"
cmake -S "$root" -B "$build" -G Ninja "${asked[@]}" "$@"
cmake --build "$build"
status=0
# The QEMU tests' guests, one emulated processor each, run side by side, but for the chip model's,
# which run alone (RUN_SERIAL); the other tests, some of which keep time, one at a time. Each run
# keeps every test's output, and its own, in files of its own, which the next run does not
# overwrite.
mkdir -p "$build/Testing"
run_ctest "the tests but QEMU's" "$build/Testing/tests.log" \
    --test-dir "$build" --output-on-failure --output-junit "$build/Testing/tests.xml" -LE qemu || status=$?
run_ctest "the QEMU tests" "$build/Testing/qemu-tests.log" \
    --test-dir "$build" --output-on-failure --output-junit "$build/Testing/qemu-tests.xml" -L qemu -j "$(nproc)" ||
    status=$?
report "$@"
for run in "${totals[@]}"; do say "$run"; done
say "$SECONDS s in all, with the packages and the build"
exit "$status"

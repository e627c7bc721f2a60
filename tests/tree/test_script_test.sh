#!/bin/bash
# tools/test.sh's own logic, with no network and nothing installed: a copy of the script in a tree
# of its own, whose .ci/packages names one package that no machine has, run with cmake, ctest,
# apt-get and sudo replaced by stand-ins that note each call. The stand-in for ctest runs the real
# one on a few tests of its own, so that the script reads the totals of ctest's own summary. Runs
# as root are made as the user nobody, so that no call can reach the real apt-get with the rights
# to change anything.
#   test_script_test.sh TEST_SCRIPT CTEST
set -euo pipefail

script=$1 real_ctest=$2
absent=dmxtest-no-such-package
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

stand_ins() {
    local bin=$work/bin calls=$work/calls
    mkdir -p "$bin"
    cat >"$bin/cmake" <<STAND_IN
#!/bin/sh
echo "cmake \$*" >>"$calls"
# The configure step leaves the options in a cache, as cmake does.
if [ "\$1" = -S ]; then
    mkdir -p "\$4"
    printf 'DMXTEST_TOOL_TESTS:STRING=ON\nDMXTEST_PACKAGE_TESTS:STRING=ON\nDMXTEST_WINDOWS:STRING=ON\nDMXTEST_ARM:STRING=ON\nDMXTEST_QEMU_TESTS:STRING=OFF\nDMXTEST_SANITIZE:BOOL=OFF\n' >"\$4/CMakeCache.txt"
fi
STAND_IN
    # The build tree it is given (--test-dir BUILD, first) has the tests of $work/tests in its place.
    cat >"$bin/ctest" <<STAND_IN
#!/bin/sh
echo "ctest \$*" >>"$calls"
shift 2
exec "$real_ctest" --test-dir "$work/tests" "\$@"
STAND_IN
    # Asked for its estimate, apt-get prints its summary and, answered no, ends with status 1.
    cat >"$bin/apt-get" <<STAND_IN
#!/bin/sh
echo "apt-get \$* (DEBIAN_FRONTEND=\$DEBIAN_FRONTEND)" >>"$calls"
case "\$*" in *--assume-no*)
    printf '0 upgraded, 1 newly installed, 0 to remove and 7 not upgraded.\nNeed to get 1,234 kB of archives.\n'
    exit 1 ;;
esac
STAND_IN
    # sudo that lets the user in without a password, or one that refuses as it does without a
    # terminal to ask on; either stands before any real sudo.
    cat >"$bin/sudo" <<STAND_IN
#!/bin/sh
[ "\$(cat "$work/sudo")" = lets-in ] || exit 1
[ "\$*" = "-n true" ] && exit 0
echo "sudo \$*" >>"$calls"
exec "\$@"
STAND_IN
    chmod 755 "$bin"/*
}

# The tests that ctest runs: one that passes, one skipped, one that passes or fails as the case
# wants; with SECONDS, also one of the QEMU tests, which takes that long.
#   write_tests OUTCOME(passes|fails) [SECONDS]
write_tests() {
    local checked=true
    [ "$1" = passes ] || checked=false
    rm -rf "$work/tests"
    mkdir -p "$work/tests"
    cat >"$work/tests/CTestTestfile.cmake" <<TESTS
add_test(passes true)
add_test(skipped sh -c "exit 77")
set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)
add_test(checked $checked)
TESTS
    [ -z "${2:-}" ] || printf 'add_test(guest sleep %s)\nset_tests_properties(guest PROPERTIES LABELS qemu)\n' "$2" \
        >>"$work/tests/CTestTestfile.cmake"
}

# run_case NAME AS(user|root) SUDO(lets-in|refuses) LIST(one-absent|all-present|absent-in-group-off) OUTCOME [SECONDS]
# Leaves the script's status, output and the calls made.
run_case() {
    local tree=$work/tree
    rm -rf "$tree" "$work/calls"
    mkdir -p "$tree/tools" "$tree/.ci"
    cp "$script" "$tree/tools/test.sh"
    case $4 in
    one-absent) printf '# the packages\nbash\n%s\n' "$absent" >"$tree/.ci/packages" ;;
    all-present) printf '# the packages\nbash\n\ncoreutils\n' >"$tree/.ci/packages" ;;
    absent-in-group-off) printf 'bash\n[DMXTEST_QEMU_TESTS]\n%s\n[DMXTEST_WINDOWS]\ncoreutils\n' "$absent" >"$tree/.ci/packages" ;;
    esac
    echo "$3" >"$work/sudo"
    write_tests "$5" "${6:-}"
    touch "$work/calls"
    chmod -R a+rwX "$tree" "$work/calls" "$work/tests"
    local as=()
    if [ "$2" = user ] && [ "$(id -u)" = 0 ]; then as=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
    status=0
    env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" "${as[@]}" setsid --wait bash "$tree/tools/test.sh" -DDMXTEST_QEMU_TESTS=OFF \
        </dev/null >"$work/output" 2>&1 || status=$?
    calls=$(cat "$work/calls")
    output=$(cat "$work/output")
}

check() {
    local name=$1 what=$2
    shift 2
    if ! "$@"; then
        echo "FAILED: $name: $what"
        echo "  status $status; output:"; sed 's/^/    /' <<<"$output"
        echo "  calls:"; sed 's/^/    /' <<<"$calls"
        failures=$((failures + 1))
    fi
}
has_line() { grep -qxF -e "$1" <<<"$2"; }
lacks() { ! grep -q -e "$1" <<<"$2"; }
# The output's last lines: the totals of each run of ctest, and its seconds, at least LEAST_QEMU
# for the QEMU tests', then the seconds of it all, at least those of the two runs.
#   ends_with_totals PLAIN_TOTALS QEMU_TOTALS LEAST_QEMU
ends_with_totals() {
    local ending="^tools/test.sh: the tests but QEMU's: $1, ([0-9]+) s"$'\n'"tools/test.sh: the QEMU tests: $2, ([0-9]+) s"
    ending+=$'\n'"tools/test.sh: ([0-9]+) s in all, with the packages and the build\$"
    [[ $(tail -n 3 <<<"$output") =~ $ending ]] || return 1
    [ "${BASH_REMATCH[2]}" -ge "$3" ] && [ "${BASH_REMATCH[3]}" -ge $((BASH_REMATCH[1] + BASH_REMATCH[2])) ]
}

stand_ins
tree=$work/tree
configure="cmake -S $tree -B $tree/build -G Ninja -DBUILD_TESTING=ON -DDMXTEST_TOOL_TESTS=ON -DDMXTEST_PACKAGE_TESTS=ON -DDMXTEST_QEMU_TESTS=ON -DDMXTEST_WINDOWS=ON -DDMXTEST_ARM=ON -DDMXTEST_QEMU_TESTS=OFF"
build_and_test="cmake --build $tree/build
ctest --test-dir $tree/build --output-on-failure --output-junit $tree/build/Testing/tests.xml -LE qemu
ctest --test-dir $tree/build --output-on-failure --output-junit $tree/build/Testing/qemu-tests.xml -L qemu -j $(nproc)"
install="apt-get update (DEBIAN_FRONTEND=noninteractive)
apt-get install --no-install-recommends --assume-no $absent (DEBIAN_FRONTEND=noninteractive)
apt-get install -y --no-install-recommends $absent (DEBIAN_FRONTEND=noninteractive)"
estimate="tools/test.sh: apt-get will install 1 packages, a download of 1,234 kB"

name="not root, no sudo to use, a package missing"
run_case "$name" user refuses one-absent passes
check "$name" "stops with status 1" [ "$status" = 1 ]
check "$name" "names just the missing package" has_line "tools/test.sh: missing packages: $absent" "$output"
check "$name" "gives the command to run as root" \
    has_line "    apt-get update && apt-get install -y --no-install-recommends $absent" "$output"
check "$name" "neither installs nor builds" lacks '^\(apt-get\|cmake\|ctest\)' "$calls"

name="not root, sudo lets the user in, a package missing"
run_case "$name" user lets-in one-absent passes
expected="sudo env DEBIAN_FRONTEND=noninteractive apt-get update
apt-get update (DEBIAN_FRONTEND=noninteractive)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install --no-install-recommends --assume-no $absent
apt-get install --no-install-recommends --assume-no $absent (DEBIAN_FRONTEND=noninteractive)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $absent
apt-get install -y --no-install-recommends $absent (DEBIAN_FRONTEND=noninteractive)
$configure
$build_and_test"
check "$name" "installs it through sudo, then configures with the options given, builds and tests" \
    [ "$status" = 0 -a "$calls" = "$expected" ]
check "$name" "says first what apt-get will install" has_line "$estimate" "$output"

if [ "$(id -u)" = 0 ]; then
    name="root, a package missing"
    run_case "$name" root refuses one-absent passes
    check "$name" "installs it with apt-get, then configures, builds and tests" \
        [ "$status" = 0 -a "$calls" = "$install"$'\n'"$configure"$'\n'"$build_and_test" ]
    check "$name" "says first what apt-get will install" has_line "$estimate" "$output"
else
    echo "not root: the case of a run as root is left out"
fi

name="not root, no sudo to use, nothing missing"
run_case "$name" user refuses all-present passes 1
check "$name" "goes straight to configuring, building and testing" \
    [ "$status" = 0 -a "$(grep -v '^sudo' <<<"$calls")" = "$configure"$'\n'"$build_and_test" ]
check "$name" "says what it tested" has_line \
    "tools/test.sh:   tested: the unit tests, the tool on the virtual interface, the Linux driver, the man page and the Debian package, the Windows builds, their zips and their tests under wine, the ARM builds, their packages under qemu-user and with the QEMU tests in ARM guests" "$output"
check "$name" "says what it left out" has_line \
    "tools/test.sh:   left out: the QEMU test (DMXTEST_QEMU_TESTS=OFF), the sanitizer run (a build of its own with -DDMXTEST_SANITIZE=ON -DDMXTEST_WINDOWS=OFF), the benchmarks (bench/)" "$output"
check "$name" "ends with each run's totals and seconds, and the seconds of it all" \
    ends_with_totals "2 passed, 0 failed, 1 skipped" "1 passed, 0 failed, 0 skipped" 1

name="a package missing only for a group that the options turn off"
run_case "$name" user refuses absent-in-group-off passes
check "$name" "installs nothing and goes straight to configuring, building and testing" \
    [ "$status" = 0 -a "$(grep -v '^sudo' <<<"$calls")" = "$configure"$'\n'"$build_and_test" ]
check "$name" "ends with the totals, none found for the QEMU tests" \
    ends_with_totals "2 passed, 0 failed, 1 skipped" "none found" 0

name="a test fails"
run_case "$name" user refuses all-present fails
check "$name" "ends with ctest's status" [ "$status" = 8 ]
check "$name" "still says what it left out" grep -q '^tools/test.sh:   left out: ' "$work/output"
check "$name" "counts the failed test in its run's totals" \
    ends_with_totals "1 passed, 1 failed, 1 skipped" "none found" 0

[ "$failures" = 0 ] || exit 1
echo "tools/test.sh behaves as expected"

#!/bin/bash
# tools/test.sh's own logic, with no network and nothing installed: a copy of the script in a tree
# of its own, whose .ci/packages names one package that no machine has, run with cmake, ctest,
# apt-get and sudo replaced by stand-ins that note each call. Runs as root are made as the user
# nobody, so that no call can reach the real apt-get with the rights to change anything.
#   test_script_test.sh TEST_SCRIPT
set -euo pipefail

script=$1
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
    printf 'DMXTEST_WINDOWS:BOOL=ON\nDMXTEST_QEMU_TESTS:BOOL=OFF\nDMXTEST_SANITIZE:BOOL=OFF\n' >"\$4/CMakeCache.txt"
fi
STAND_IN
    cat >"$bin/ctest" <<STAND_IN
#!/bin/sh
echo "ctest \$*" >>"$calls"
exit \$(cat "$work/ctest_status")
STAND_IN
    cat >"$bin/apt-get" <<STAND_IN
#!/bin/sh
echo "apt-get \$* (DEBIAN_FRONTEND=\$DEBIAN_FRONTEND)" >>"$calls"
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

# run_case NAME AS(user|root) SUDO(lets-in|refuses) LIST(one-absent|all-present) CTEST_STATUS
# Leaves the script's status, output and the calls made.
run_case() {
    local tree=$work/tree
    rm -rf "$tree" "$work/calls"
    mkdir -p "$tree/tools" "$tree/.ci"
    cp "$script" "$tree/tools/test.sh"
    case $4 in
    one-absent) printf '# the packages\nbash\n%s\n' "$absent" >"$tree/.ci/packages" ;;
    all-present) printf '# the packages\nbash\n\ncoreutils\n' >"$tree/.ci/packages" ;;
    esac
    echo "$3" >"$work/sudo"
    echo "$5" >"$work/ctest_status"
    touch "$work/calls"
    chmod -R a+rwX "$tree" "$work/calls"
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

stand_ins
tree=$work/tree
configure="cmake -S $tree -B $tree/build -G Ninja -DBUILD_TESTING=ON -DDMXTEST_QEMU_TESTS=OFF"
build_and_test="cmake --build $tree/build
ctest --test-dir $tree/build --output-on-failure"
install="apt-get update (DEBIAN_FRONTEND=noninteractive)
apt-get install -y --no-install-recommends $absent (DEBIAN_FRONTEND=noninteractive)"

name="not root, no sudo to use, a package missing"
run_case "$name" user refuses one-absent 0
check "$name" "stops with status 1" [ "$status" = 1 ]
check "$name" "names just the missing package" has_line "tools/test.sh: missing packages: $absent" "$output"
check "$name" "gives the command to run as root" \
    has_line "    apt-get update && apt-get install -y --no-install-recommends $absent" "$output"
check "$name" "neither installs nor builds" lacks '^\(apt-get\|cmake\|ctest\)' "$calls"

name="not root, sudo lets the user in, a package missing"
run_case "$name" user lets-in one-absent 0
expected="sudo env DEBIAN_FRONTEND=noninteractive apt-get update
apt-get update (DEBIAN_FRONTEND=noninteractive)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $absent
apt-get install -y --no-install-recommends $absent (DEBIAN_FRONTEND=noninteractive)
$configure
$build_and_test"
check "$name" "installs it through sudo, then configures with the options given, builds and tests" \
    [ "$status" = 0 -a "$calls" = "$expected" ]

if [ "$(id -u)" = 0 ]; then
    name="root, a package missing"
    run_case "$name" root refuses one-absent 0
    check "$name" "installs it with apt-get, then configures, builds and tests" \
        [ "$status" = 0 -a "$calls" = "$install"$'\n'"$configure"$'\n'"$build_and_test" ]
else
    echo "not root: the case of a run as root is left out"
fi

name="not root, no sudo to use, nothing missing"
run_case "$name" user refuses all-present 0
check "$name" "goes straight to configuring, building and testing" \
    [ "$status" = 0 -a "$(grep -v '^sudo' <<<"$calls")" = "$configure"$'\n'"$build_and_test" ]
check "$name" "says what it tested" has_line \
    "tools/test.sh:   tested: the unit tests, the tool on the virtual interface, the Linux driver, the man page and the Debian package, the Windows builds under wine" "$output"
check "$name" "says what it left out" has_line \
    "tools/test.sh:   left out: the QEMU test (DMXTEST_QEMU_TESTS=OFF), the sanitizer run (a build of its own with -DDMXTEST_SANITIZE=ON -DDMXTEST_WINDOWS=OFF), the benchmarks (bench/)" "$output"

name="a test fails"
run_case "$name" user refuses all-present 8
check "$name" "ends with ctest's status" [ "$status" = 8 ]
check "$name" "still says what it left out" grep -q '^tools/test.sh:   left out: ' "$work/output"

[ "$failures" = 0 ] || exit 1
echo "tools/test.sh behaves as expected"

#!/bin/bash
# The Debian package that `cpack -G DEB` makes of this build tree: its name, what it holds, that it
# depends on just the packages of the libraries it links, and that the dmxtest unpacked from it
# runs with the Linux driver packed beside it.
#   check_debian_package.sh CPACK BUILD_DIR VERSION WORK_DIR
set -euo pipefail

cpack=$1 build=$2 version=$3 work=$4
fail() {
    echo "check_debian_package: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
package=$work/dmxtest_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || fail "no $package; cpack made: $(cd "$work" && echo *.deb)"

# What it holds: the program, its driver in a folder of its own, the man page, the README and
# the pages it points to; nothing else.
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $1, $2, $NF }' | sort -k3 >"$work/contents"
expect() {
    grep -qxe "$1 root/root ./$2" "$work/contents" || fail "the package has no $1 ./$2:"$'\n'"$(cat "$work/contents")"
}
expect -rwxr-xr-x usr/bin/dmxtest
expect -rw-r--r-- usr/lib/dmxtest/libftd2xx.so
expect -rw-r--r-- usr/share/man/man1/dmxtest.1.gz
expect -rw-r--r-- usr/share/doc/dmxtest/README.md
expect -rw-r--r-- usr/share/doc/dmxtest/docs/linux.md
stray=$(awk '{ print $3 }' "$work/contents" | grep -vxE '\./usr/(bin/dmxtest|lib/dmxtest/libftd2xx\.so|share/man/man1/dmxtest\.1\.gz|share/doc/dmxtest/(docs/)?[A-Za-z-]+\.md)' || true)
[ -z "$stray" ] || fail "the package holds more than it should: $stray"

root=$work/root
dpkg-deb -x "$package" "$root"
tool=$root/usr/bin/dmxtest library=$root/usr/lib/dmxtest/libftd2xx.so
env -u LD_LIBRARY_PATH ldd "$tool" >"$work/ldd" || fail "ldd $tool failed"
grep -q "^[[:space:]]*libftd2xx\.so => $root/usr/bin/\.\./lib/dmxtest/libftd2xx\.so " "$work/ldd" ||
    fail "the unpacked dmxtest does not take the driver packed beside it:"$'\n'"$(cat "$work/ldd")"

# Depends: the packages that hold the libraries the program and its driver link, and no other.
linked_packages() {
    local soname path
    for soname in $(readelf -d "$tool" "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
        [ "$soname" = libftd2xx.so ] && continue
        path=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' "$work/ldd")
        [ -n "$path" ] || fail "ldd does not resolve $soname"
        dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" || fail "no package holds $path"
    done | sed 's/:.*//' | sort -u
}
depends=$(dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sort -u)
linked=$(linked_packages)
[ "$depends" = "$linked" ] || fail "the package depends on [$(echo $depends)], but the programs link [$(echo $linked)]"

# The run, with the Linux driver: in a mount namespace of its own whose sysfs has an empty tty
# class, so that it finds no interface whatever this machine has plugged in, and never sends to one.
# Only /sys is made private there, not /, which is no mount point in a chroot. Nothing of this
# environment (LD_LIBRARY_PATH, the driver's own variables) reaches it.
namespace=(unshare --mount --propagation unchanged)
[ "$(id -u)" = 0 ] || namespace+=(--user --map-root-user)
hide_interfaces='mount --make-rprivate /sys && mount -t tmpfs -o ro no-interfaces /sys/class/tty'
if ! "${namespace[@]}" sh -c "$hide_interfaces" 2>"$work/unshare"; then
    echo "cannot make a mount namespace here ($(cat "$work/unshare")): the run would see this machine's own interfaces"
    exit 77
fi
status=0
env -i PATH="$PATH" "${namespace[@]}" sh -c "$hide_interfaces"' && exec "$0"' "$tool" \
    >"$work/output" 2>"$work/errors" </dev/null || status=$?
expected=$'Number of devices: 0\nNo devices!'
[ "$status" = 0 ] && [ "$(cat "$work/output")" = "$expected" ] && [ ! -s "$work/errors" ] ||
    fail "the unpacked dmxtest ended with status $status and printed:"$'\n'"$(cat "$work/output")"$'\n'"standard error:"$'\n'"$(cat "$work/errors")"
echo "package as expected: $(basename "$package")"

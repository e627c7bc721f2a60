#!/bin/bash
# The Debian package that `cpack -G DEB` makes of this build tree: its name, what it holds, that it
# depends on just the packages of the libraries it links, that the links of its documentation
# hold, and that the dmxtest unpacked from it runs with the Linux driver packed beside it, and on
# the virtual interface packed with it until a key stops it. Leaves the package in WORK_DIR. A
# cross build's package is for ARCHITECTURE, and its programs run here under EMULATOR (qemu-user),
# with the libraries of SYSROOT, the cross compilers' own.
#   check_debian_package.sh CPACK BUILD_DIR VERSION WORK_DIR TMUX [ARCHITECTURE EMULATOR SYSROOT]
set -euo pipefail

cpack=$1 build=$2 version=$3 work=$4 tmux=$5
architecture=${6:-$(dpkg --print-architecture)} sysroot=${8:-}
run=()
[ -z "$sysroot" ] || run=("$7" -L "$sysroot")
checker=check_debian_package
# shellcheck source=make_packages.sh
. "$(dirname "$0")/make_packages.sh"
make_packages DEB "$cpack" "$build" "$work"
package=$work/dmxtest_${version}_$architecture.deb
[ -f "$package" ] || fail "no $package; cpack made: $(cd "$work" && echo *.deb)"

# What it holds: the program, its driver and the virtual interface in folders of their own, the
# man page, bash's completion, the copyright file and the changelog, the README and the pages it
# points to; nothing else.
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $1, $2, $NF }' | sort -k3 >"$work/contents"
expect() {
    grep -qxe "$1 root/root ./$2" "$work/contents" || fail "the package has no $1 ./$2:"$'\n'"$(cat "$work/contents")"
}
expect -rwxr-xr-x usr/bin/dmxtest
expect -rw-r--r-- usr/lib/dmxtest/libftd2xx.so
expect -rw-r--r-- usr/lib/dmxtest/virtual/libftd2xx.so
expect -rw-r--r-- usr/share/man/man1/dmxtest.1.gz
expect -rw-r--r-- usr/share/bash-completion/completions/dmxtest
expect -rw-r--r-- usr/share/doc/dmxtest/copyright
expect -rw-r--r-- usr/share/doc/dmxtest/changelog.gz
expect -rw-r--r-- usr/share/doc/dmxtest/README.md
expect -rw-r--r-- usr/share/doc/dmxtest/docs/linux.md
expect -rw-r--r-- usr/share/doc/dmxtest/examples/99-dmx-interface.rules
expect -rw-r--r-- usr/share/doc/dmxtest/docs/images/chip-model-frame.svg
stray=$(awk '{ print $3 }' "$work/contents" |
    grep -vxE '\./usr/(bin/dmxtest|lib/dmxtest/(virtual/)?libftd2xx\.so|share/man/man1/dmxtest\.1\.gz|share/bash-completion/completions/dmxtest|share/doc/dmxtest/(copyright|changelog\.gz|(docs/)?[A-Za-z-]+\.md|examples/[0-9a-z-]+\.rules|docs/images/[0-9a-z-]+\.svg))' || true)
[ -z "$stray" ] || fail "the package holds more than it should: $stray"

root=$work/root
dpkg-deb -x "$package" "$root"

# Compressed as gzip -9n does: no file name and no time in the header, the best compression.
for gzipped in usr/share/man/man1/dmxtest.1.gz usr/share/doc/dmxtest/changelog.gz; do
    header=$(od -An -tx1 -N10 "$root/$gzipped" | xargs)
    [ "$header" = "1f 8b 08 00 00 00 00 00 02 03" ] || fail "$gzipped is not compressed as gzip -9n: header $header"
done

# Every relative link of the installed documentation leads to a file that is installed.
docs=$root/usr/share/doc/dmxtest
while IFS= read -r page; do
    while IFS= read -r target; do
        target=${target%%#*}
        [ -z "$target" ] || [ -e "$(dirname "$page")/$target" ] ||
            fail "${page#"$root"} links to $target, which is not installed"
    done < <(grep -oE '\]\([^)]+\)' "$page" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:' || true)
done < <(find "$docs" -name '*.md')
tool=$root/usr/bin/dmxtest library=$root/usr/lib/dmxtest/libftd2xx.so
# ldd is the loader's own listing, which the emulator's loader gives the same way.
if [ -z "$sysroot" ]; then
    env -u LD_LIBRARY_PATH ldd "$tool" >"$work/ldd" || fail "ldd $tool failed"
else
    env -u LD_LIBRARY_PATH LD_TRACE_LOADED_OBJECTS=1 "${run[@]}" "$tool" >"$work/ldd" || fail "listing the libraries of $tool failed"
fi
grep -q "^[[:space:]]*libftd2xx\.so => $root/usr/bin/\.\./lib/dmxtest/libftd2xx\.so " "$work/ldd" ||
    fail "the unpacked dmxtest does not take the driver packed beside it:"$'\n'"$(cat "$work/ldd")"

# Depends: the packages that hold the libraries the program and its driver link, and no other. A
# cross build's are in the sysroot, in packages named for that (libc6-arm64-cross for libc6).
linked_packages() {
    local soname path
    for soname in $(readelf -d "$tool" "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
        [ "$soname" = libftd2xx.so ] && continue
        # The loader, which some libraries name too, is listed by its path alone.
        path=$(awk -v name="$soname" '
            $1 == name && $2 == "=>" { print $3 }
            substr($1, length($1) - length(name)) == "/" name { print $1 }' "$work/ldd")
        [ -n "$path" ] || fail "ldd does not resolve $soname"
        path=$sysroot$path
        dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" || fail "no package holds $path"
    done | sed "s/:.*//; s/-$architecture-cross\$//" | sort -u
}
depends=$(dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sort -u)
linked=$(linked_packages)
[ "$depends" = "$linked" ] || fail "the package depends on [$(echo $depends)], but the programs link [$(echo $linked)]"

# The oldest release its documentation names has every package it depends on, at the version it
# asks for: as the package ships, not as a sanitizers' build packs it (SANITIZED set), which also
# depends on the sanitizers' runtimes.
[ -n "${SANITIZED:-}" ] || check_oldest_release=1
read -r release shipped < <(awk -v architecture="$architecture" '$1 == architecture { $1 = ""; print }' \
    "$(dirname "$0")/oldest_releases")
release=${release//_/ }
for page in README.md docs/running.md; do
    grep -qF "$release" "$docs/$page" || fail "$page does not name $release, the oldest release held for $architecture"
done
while [ -n "${check_oldest_release:-}" ] && read -r name relation wanted; do
    have=$(tr ' ' '\n' <<<"$shipped" | sed -n "s/^$name=//p")
    [ -n "$have" ] || fail "the package depends on $name, of which oldest_releases gives no version in $release"
    [ -z "$relation" ] || dpkg --compare-versions "$have" "$relation" "$wanted" ||
        fail "the package depends on $name ($relation $wanted), but $release has $name $have"
done < <(dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/[()]//g')

# docs/running.md's table gives each package's Depends as a build on the release it names makes
# them, and README.md the libc6 they ask for: a package built there has those, as it ships.
running=$docs/docs/running.md
documented=$(awk -F' *[|] *' -v architecture="$architecture" '$2 == architecture { gsub(/`/, "", $3); print $3 }' "$running")
[ -n "$documented" ] || fail "docs/running.md's table gives no Depends for $architecture"
built_on=$(sed -n 's/^.*built on \([A-Z][a-z]* [0-9.]*\):$/\1/p' "$running")
[ -n "$built_on" ] || fail "docs/running.md does not say which release its table's Depends are built on"
here=$(. /etc/os-release 2>/dev/null && echo "${ID^} ${VERSION_ID:-}" || true)
if [ -z "${check_oldest_release:-}" ]; then
    echo "a sanitizers' build: its Depends are not those of docs/running.md's table"
elif [ "$here" != "$built_on" ]; then
    echo "built on $here, not on $built_on: the Depends are not held against docs/running.md's table"
else
    package_depends=$(dpkg-deb -f "$package" Depends)
    [ "$package_depends" = "$documented" ] ||
        fail "docs/running.md gives the $architecture package's Depends as \"$documented\", but built on $here it has \"$package_depends\""
    libc=$(sed -n 's/^.*libc6 (>= \([^)]*\)).*$/\1/p' <<<"$package_depends")
    grep -qF "\`libc6\` $libc" "$docs/README.md" || fail "README.md does not say that the $architecture package needs \`libc6\` $libc"
fi

# The dry run on the virtual interface, as the README and the man page give it, on a terminal of
# its own; a key stops it once a few frames have gone out.
session=(env -u TMUX "$tmux" -f /dev/null -S "$work/tmux")
trap '"${session[@]}" kill-server 2>/dev/null || true' EXIT
"${session[@]}" new-session -d -x 100 -y 10 -- env -i PATH="$PATH" LD_LIBRARY_PATH="$root/usr/lib/dmxtest/virtual" \
    sh -c '"$@"; echo "$?" >"$0"' "$work/virtual-status" "${run[@]}" "$tool" \; set-option -t 0 remain-on-exit on
screen() { "${session[@]}" capture-pane -p -S - -t 0 2>/dev/null || true; }
wait_for() { # CONDITION WHAT: up to 30 s
    local tries=0
    until eval "$1"; do
        [ "$tries" -lt 300 ] || fail "no $2 within 30 s; the terminal shows:"$'\n'"$(screen)"
        sleep 0.1
        tries=$((tries + 1))
    done
}
wait_for 'screen | grep -qE "Sending DMX frame #([3-9]|[1-9][0-9]+)\$"' "frame 3 on the virtual interface"
"${session[@]}" send-keys -t 0 x
wait_for '[ -s "$work/virtual-status" ]' "end of the run after a key"
shown=$(screen)
expected=$'Number of devices: 1\nDevice 0: Virtual DMX512 Interface\nSet DMX channel values to: 255'
[ "$(head -n 3 <<<"$shown")" = "$expected" ] && grep -qE '^Sending DMX frame #[0-9]+$' <<<"$shown" ||
    fail "the dry run on the virtual interface showed:"$'\n'"$shown"
[ "$(cat "$work/virtual-status")" = 0 ] || fail "the dry run ended with status $(cat "$work/virtual-status") at a key"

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
env -i PATH="$PATH" "${namespace[@]}" sh -c "$hide_interfaces"' && exec "$@"' sh "${run[@]}" "$tool" \
    >"$work/output" 2>"$work/errors" </dev/null || status=$?
expected=$'Number of devices: 0\nNo devices!'
# Standard error: the driver's one hint at a count that found nothing, which depends on this
# machine's USB side.
hint='^libftd2xx: (no USB bus here \([^)]*\)|no FTDI chip \(USB vendor 0403\) is on any USB bus|[0-9]+ FTDI USB devices? ha(s|ve) no serial port of ftdi_sio); '
[ "$status" = 0 ] && [ "$(cat "$work/output")" = "$expected" ] && [ "$(wc -l <"$work/errors")" = 1 ] &&
    grep -qE "$hint" "$work/errors" ||
    fail "the unpacked dmxtest ended with status $status and printed:"$'\n'"$(cat "$work/output")"$'\n'"standard error:"$'\n'"$(cat "$work/errors")"

echo "package as expected: $(basename "$package")"

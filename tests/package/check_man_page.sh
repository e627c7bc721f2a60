#!/bin/bash
# The man page as man shows it: no warning from groff or man, the version of this build in its
# title line, and every DMXTEST_ variable that the tool and its drivers read described in it.
#   check_man_page.sh MAN_PAGE VERSION SOURCE_ROOT
set -euo pipefail

page=$1 version=$2 root=$3
fail() {
    echo "check_man_page: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

groff -man -Tutf8 -ww -z "$page" 2>"$work/groff" || fail "groff failed on $page: $(cat "$work/groff")"
[ ! -s "$work/groff" ] || fail "groff warns about $page:"$'\n'"$(cat "$work/groff")"
MANWIDTH=80 man --warnings -l "$page" >"$work/shown" 2>"$work/man" || fail "man -l $page failed: $(cat "$work/man")"
[ ! -s "$work/man" ] || fail "man warns about $page:"$'\n'"$(cat "$work/man")"

head -n 1 "$work/shown" | grep -q '^DMXTEST(1) ' || fail "man shows no DMXTEST(1) title:"$'\n'"$(head -n 3 "$work/shown")"
tail -n 1 "$work/shown" | grep -q "^dmxtest $version " ||
    fail "the page is not that of version $version:"$'\n'"$(tail -n 1 "$work/shown")"

read_variables=$(grep -rhoE '"DMXTEST_[A-Z_]+"' "$root"/app "$root"/console "$root"/device "$root"/dmx "$root"/driver |
    tr -d '"' | sort -u)
[ -n "$read_variables" ] || fail "found no DMXTEST_ variable in the sources under $root"
for variable in $read_variables; do
    grep -q "^ *$variable\$" "$work/shown" || fail "the page does not describe $variable"
done
echo "man page as expected"

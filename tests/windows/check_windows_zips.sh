#!/bin/bash
# The zips that `cpack` makes of the Windows builds: their names, that each holds just its folder
# with dmxtest.exe, README-windows.txt and LICENSE.txt with Windows line ends, and
# virtual/FTD2XX.dll; and that the 64-bit dmxtest.exe unzipped runs under wine once the virtual
# interface is moved beside it, as README-windows.txt says.
#   check_windows_zips.sh CPACK BUILD_DIR VERSION WORK_DIR WINE
set -euo pipefail

cpack=$1 build=$2 version=$3 work=$4 wine=$5
checker=check_windows_zips
# shellcheck source=../package/make_packages.sh
. "$(dirname "$0")/../package/make_packages.sh"
make_packages ZIP "$cpack" "$build" "$work"
for architecture in x86_64 i686; do
    name=dmxtest-$version-windows-$architecture
    zip=$work/$name.zip
    [ -f "$zip" ] || fail "no $name.zip; cpack made: $(cd "$work" && echo *.zip)"
    contents=$(unzip -Z1 "$zip" | grep -v '/$' | sort | xargs)
    expected="$name/LICENSE.txt $name/README-windows.txt $name/dmxtest.exe $name/virtual/FTD2XX.dll"
    [ "$contents" = "$expected" ] || fail "$name.zip holds [$contents], not [$expected]"
    unzip -q "$zip" -d "$work/$architecture"
    for text in README-windows.txt LICENSE.txt; do
        file=$work/$architecture/$name/$text
        [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] || fail "$name/$text has lines that do not end in CR LF"
    done
done

# The dry run: the virtual interface beside the program, on a line that takes no time, made to
# fail its third frame's write so that the run ends by itself without a console.
folder=$work/x86_64/dmxtest-$version-windows-x86_64
mv "$folder/virtual/FTD2XX.dll" "$folder/"
status=0
(cd "$folder" && DMXTEST_VIRTUAL_PACING=off DMXTEST_VIRTUAL_FAIL=write@3 "$wine" dmxtest.exe) \
    >"$work/output" 2>"$work/errors" </dev/null || status=$?
expected=$'Number of devices: 1\r\nDevice 0: Virtual DMX512 Interface\r\nSet DMX channel values to: 255\r\n'
expected+=$'\rSending DMX frame #0 \rSending DMX frame #1 \rSending DMX frame #2 WriteFile failed!\r\n'
[ "$status" = 255 ] && [ "$(cat "$work/output"; echo .)" = "$expected." ] ||
    fail "the unzipped dmxtest.exe under wine ended with status $status and printed:"$'\n'"$(cat -A "$work/output")"$'\n'"standard error:"$'\n'"$(cat "$work/errors")"
echo "zips as expected: dmxtest-$version-windows-x86_64.zip, dmxtest-$version-windows-i686.zip"

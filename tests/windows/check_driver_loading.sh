#!/bin/bash
# Where dmxtest.exe looks for FTD2XX.dll, under wine: without one, --help and --version answer and
# a run names what is missing in one line; one beside the program is loaded; one only in the
# current folder is not; one that lacks an operation is named with the operation.
#   check_driver_loading.sh WINE WINE_AGAIN DMXTEST_EXE VIRTUAL_DLL LACKING_DLL WORK_DIR
set -euo pipefail

wine=$1 wine_again=$2 exe=$3 virtual=$4 lacking=$5 work=$6
checker=check_driver_loading
# shellcheck source=../package/make_packages.sh
. "$(dirname "$0")/../package/make_packages.sh"

rm -rf "$work"
mkdir -p "$work/alone" "$work/beside" "$work/lacking" "$work/documents"
cp "$exe" "$work/alone/"
cp "$exe" "$virtual" "$work/beside/"
cp "$exe" "$work/lacking/"
cp "$lacking" "$work/lacking/FTD2XX.dll"
cp "$virtual" "$work/documents/"

not_found=$'FTDI D2XX driver (FTD2XX.dll) not found, status 126: get it from FTDI\'s D2XX Drivers page!\r\n'
lacking_line="FTDI D2XX driver $(winepath -w "$work/lacking/FTD2XX.dll" 2>/dev/null) has no FT_W32_CreateFile!"$'\r\n'
dry_run=$'Number of devices: 1\r\nDevice 0: Virtual DMX512 Interface\r\nSet DMX channel values to: 255\r\n'
dry_run+=$'\rSending DMX frame #0 WriteFile failed!\r\n'

# Each case: the folder it runs in, the program's folder, its argument, the status wanted, and the
# output wanted: all of it (is) or a pattern for its first line (begins).
run_case() {
    local name=$1 current=$2 folder=$3 argument=$4 status_wanted=$5 kind=$6 wanted=$7 status=0 output
    (cd "$work/$current" && DMXTEST_VIRTUAL_PACING=off DMXTEST_VIRTUAL_FAIL=write@1 \
        sh "$wine_again" "$work/output" "$work/errors" -- "$wine" "$work/$folder/dmxtest.exe" ${argument:+"$argument"}) \
        >"$work/output" 2>"$work/errors" </dev/null || status=$?
    output=$(cat "$work/output"; echo .)
    if [ "$kind" = is ]; then
        [ "$output" = "$wanted." ] || status="$status, not the output wanted"
    else
        [[ ${output%%$'\r'*} =~ $wanted ]] || status="$status, not the first line wanted"
    fi
    [ "$status" = "$status_wanted" ] ||
        fail "$name: status $status (wanted $status_wanted); printed:"$'\n'"$(cat -A "$work/output")"$'\n'"standard error:"$'\n'"$(cat "$work/errors")"
    echo "$name: as expected"
}

run_case "no FTD2XX.dll, --help" alone alone --help 0 begins '^Usage: dmxtest \[options\] \[value\]$'
run_case "no FTD2XX.dll, --version" alone alone --version 0 begins '^dmxtest [0-9]+\.[0-9]+\.[0-9]+$'
run_case "no FTD2XX.dll, a run" alone alone "" 255 is "$not_found"
run_case "no FTD2XX.dll, --list" alone alone --list 255 is "$not_found"
run_case "FTD2XX.dll beside the program" documents beside "" 255 is "$dry_run"
run_case "FTD2XX.dll in the current folder only" documents alone "" 255 is "$not_found"
run_case "FTD2XX.dll without FT_W32_CreateFile" alone lacking "" 255 is "$lacking_line"

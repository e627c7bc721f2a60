#!/bin/bash
# Where dmxtest.exe looks for FTD2XX.dll, under wine, and what it says when it cannot use one:
# without one, --help and --version answer and a run names what is missing in one line; one
# beside the program is loaded, before the system folder's; one only in the system folder is
# loaded; one only in the current folder is not; one that is there but cannot be used is named by
# its path with what the system said, in a file and on the console, whatever letters and length
# the path has.
#   check_driver_loading.sh WINE WINE_AGAIN IN_TERMINAL DMXTEST_EXE VIRTUAL_DLL VIRTUAL_DLL_32_BIT TEST_DLLS WORK_DIR
# TEST_DLLS holds the libraries of tests/windows/programs, each FTD2XX.dll in a folder of its kind.
set -euo pipefail

wine=$1 wine_again=$2 in_terminal=$3 exe=$4 virtual=$5 virtual_32_bit=$6 test_dlls=$7 work=$8
checker=check_driver_loading
# shellcheck source=../package/make_packages.sh
. "$(dirname "$0")/../package/make_packages.sh"

# A program's folder of that name holding dmxtest.exe, and the library given as FTD2XX.dll.
program_folder() {
    mkdir -p "$work/$1"
    cp "$exe" "$work/$1/"
    [ -z "${2:-}" ] || cp "$2" "$work/$1/FTD2XX.dll"
}

rm -rf "$work"
mkdir -p "$work/documents"
cp "$virtual" "$work/documents/"
program_folder alone
program_folder beside "$virtual"
program_folder lacking "$test_dlls/lacking/FTD2XX.dll"
program_folder 32-bit "$virtual_32_bit"
program_folder dependent "$test_dlls/dependent/FTD2XX.dll"
program_folder unstartable "$test_dlls/unstartable/FTD2XX.dll"
program_folder "a folder named FTD2XX.dll"
mkdir "$work/a folder named FTD2XX.dll/FTD2XX.dll"
accented="Dossier é Ø"
program_folder "$accented" "$test_dlls/lacking/FTD2XX.dll"
# Nine folders, as no name may have more than 255 letters: the library's path is longer than
# MAX_PATH's 260 letters, and its message longer than the 2048 bytes of the tool's first buffer.
long=$(printf 'l%.0s' {1..240})
long=$long/$long/$long/$long/$long/$long/$long/$long/$long
program_folder "$long" "$test_dlls/lacking/FTD2XX.dll"

# The library's path in the folder of that name as the program sees it: wine's drive Z: is /.
library() {
    local path=$work/$1/FTD2XX.dll
    printf 'FTDI D2XX driver Z:%s' "${path//\//\\}"
}
not_found=$'FTDI D2XX driver (FTD2XX.dll) not found, status 126: get it from FTDI\'s D2XX Drivers page!'
lacking=" has no FT_W32_CreateFile!"
wrong_kind=" is not a DLL for 64-bit Windows, status 193: get the 64-bit one from FTDI's D2XX Drivers page!"
not_loaded=" was found but failed to load, status"
dry_run=$'Number of devices: 1\r\nDevice 0: Virtual DMX512 Interface\r\nSet DMX channel values to: 255\r\n'
dry_run+=$'\rSending DMX frame #0 WriteFile failed!\r\n'

# Each case: the folder it runs in, the program's folder, its argument, the status wanted, and the
# output wanted: all of it (is), a line and its line end (line), or a pattern for its first line
# (begins).
run_case() {
    local name=$1 current=$2 folder=$3 argument=$4 status_wanted=$5 kind=$6 wanted=$7 status=0 output
    [ "$kind" != line ] || wanted+=$'\r\n' kind=is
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
run_case "no FTD2XX.dll, a run" alone alone "" 255 line "$not_found"
run_case "no FTD2XX.dll, --list" alone alone --list 255 line "$not_found"
run_case "FTD2XX.dll beside the program" documents beside "" 255 is "$dry_run"
run_case "FTD2XX.dll in the current folder only" documents alone "" 255 line "$not_found"
run_case "FTD2XX.dll without FT_W32_CreateFile" alone lacking "" 255 line "$(library lacking)$lacking"
run_case "a 32-bit FTD2XX.dll" alone 32-bit "" 255 line "$(library 32-bit)$wrong_kind"
run_case "FTD2XX.dll needing a DLL that is missing" alone dependent "" 255 line \
    "$(library dependent)$not_loaded 126: a DLL it needs is missing!"
# The system's words are wine's.
run_case "FTD2XX.dll whose start fails" alone unstartable "" 255 line \
    "$(library unstartable)$not_loaded 1114: DLL initialization failed!"
run_case "a folder named FTD2XX.dll" alone "a folder named FTD2XX.dll" "" 255 line \
    "$(library "a folder named FTD2XX.dll")$not_loaded 5: Access denied!"
run_case "FTD2XX.dll in a folder named with é and Ø" alone "$accented" "" 255 line "$(library "$accented")$lacking"
run_case "FTD2XX.dll in a folder of more than 2000 letters" alone "$long" "" 255 line "$(library "$long")$lacking"

# On the console, wine's own: the letters of the path as they are, and all of it.
on_console() {
    local name=$1 folder=$2 wanted=$3 screen status=0
    screen=$(cd "$work/alone" && sh "$in_terminal" --screen 60 "$wine" "$work/$folder/dmxtest.exe") || status=$?
    [ "$status" = 255 ] && [ "$screen" = "$wanted" ] ||
        fail "$name on the console: status $status (wanted 255); the screen:"$'\n'"$screen"
    echo "$name on the console: as expected"
}

on_console "FTD2XX.dll in a folder named with é and Ø" "$accented" "$(library "$accented")$lacking"
on_console "FTD2XX.dll in a folder of more than 2000 letters" "$long" "$(library "$long")$lacking"

# The system folder's library, wine's prefix's, is there only for these cases.
system_library=${WINEPREFIX:?}/drive_c/windows/system32/FTD2XX.dll
trap 'rm -f "$system_library"' EXIT
cp "$virtual" "$system_library"
run_case "FTD2XX.dll in the system folder only" alone alone "" 255 is "$dry_run"
run_case "a 32-bit FTD2XX.dll beside the program, one in the system folder" alone 32-bit "" 255 is "$dry_run"
cp "$test_dlls/unstartable/FTD2XX.dll" "$system_library"
run_case "a 32-bit FTD2XX.dll beside the program, one that fails in the system folder" alone 32-bit "" 255 line \
    "$(library 32-bit)$wrong_kind"
# Taken first, the system folder's library would be named for the operation it lacks.
cp "$test_dlls/lacking/FTD2XX.dll" "$system_library"
run_case "FTD2XX.dll beside the program and in the system folder" alone beside "" 255 is "$dry_run"

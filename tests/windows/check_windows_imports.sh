#!/bin/bash
# The DLLs that docs/windows.md says dmxtest.exe imports, its lines "- `NAME.dll`...", against
# those that each program's import table names, as objdump reads it: each DLL that one has and the
# other lacks is named. Windows reads a DLL's name in any case (the 32-bit linker writes
# WINMM.DLL), and so does the comparison.
#   check_windows_imports.sh OBJDUMP PAGE PROGRAM...
set -euo pipefail

objdump=$1 page=$2
shift 2
fail() {
    echo "check_windows_imports: $*" >&2
    exit 1
}
listed=$(sed -n 's/^- `\([^`]*\.dll\)`.*$/\1/Ip' "$page")
[ -n "$listed" ] || fail "$page lists no DLL (a line \"- \`NAME.dll\`\")"
differences=()
for program in "$@"; do
    imported=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p') ||
        fail "$objdump cannot read $program"
    [ -n "$imported" ] || fail "$objdump shows no imported DLL in $program"
    for dll in $imported; do
        grep -qixF -e "$dll" <<<"$listed" || differences+=("$program imports $dll, which $page does not list")
    done
    for dll in $listed; do
        grep -qixF -e "$dll" <<<"$imported" || differences+=("$page lists $dll, which $program does not import")
    done
done
[ "${#differences[@]}" = 0 ] || fail "$(printf '%s\n' "${differences[@]}")"
echo "each program imports just the DLLs of $page: ${listed//$'\n'/ }"

# shellcheck shell=bash
# Sourced by the checks of what `cpack` makes, after setting checker to the check's name:
# fail MESSAGE ends the check with the message; make_packages GENERATOR CPACK BUILD_DIR WORK_DIR
# has cpack make the packages of one generator into WORK_DIR, emptied first, without a warning.
fail() {
    echo "${checker:?}: $*" >&2
    exit 1
}

make_packages() {
    local generator=$1 cpack=$2 build=$3 work=$4
    rm -rf "$work"
    mkdir -p "$work"
    "$cpack" -G "$generator" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
        fail "cpack failed:"$'\n'"$(cat "$work/cpack.log")"
    ! grep -q "CPack Warning" "$work/cpack.log" || fail "cpack warned:"$'\n'"$(cat "$work/cpack.log")"
}

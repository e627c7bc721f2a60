#!/bin/sh
# The tests' own wine prefix, made afresh, with its server kept up between the tests' runs.
# Usage: wine_prefix.sh start|stop, with WINEPREFIX naming the prefix.
set -eu
case "$1" in
start)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    timeout 120 wineboot -i
    wineserver -w
    # Kept up a minute after its last program, so that a run interrupted leaves nothing behind.
    wineserver -p60 </dev/null >/dev/null 2>&1
    ;;
stop)
    # No server left is the end wanted, also when it has already gone.
    wineserver -k 2>/dev/null || true
    ;;
esac

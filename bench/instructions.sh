#!/bin/bash
# Instructions per pass of dmxtest's transmit loop on the unpaced virtual line, counted by
# callgrind: the difference between runs of 1000 and 2000 frames, so that start and end drop out.
# The counts repeat exactly from run to run.
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"

count() {
    DMXTEST_VIRTUAL_PACING=off run_frames "$1" valgrind --tool=callgrind --callgrind-out-file="$work/calls.$1"
    callgrind_annotate --inclusive=yes "$work/calls.$1" > "$work/annotated.$1"
}
inclusive() { awk -v name="$2" '$0 ~ "\\?\\?\\?:" name "[ (]" { gsub(",", "", $1); print $1; exit }' "$work/annotated.$1"; }
total() { awk '/^totals:/ { print $2 }' "$work/calls.$1"; }

count 1000
count 2000
per_pass() { echo $(( ($2 - $1) / 1000 )); }
all=$(per_pass "$(total 1000)" "$(total 2000)")
library=0
for operation in FT_W32_SetCommBreak FT_W32_ClearCommBreak FT_W32_WriteFile; do
    library=$((library + $(per_pass "$(inclusive 1000 $operation)" "$(inclusive 2000 $operation)")))
done
echo "instructions per loop pass: $all"
echo "  in the virtual interface (break on, break off, write): $library"
echo "  in dmxtest (key test, progress line, the loop): $((all - library))"
echo "    of which printing the progress line: $(per_pass "$(inclusive 1000 console_print)" "$(inclusive 2000 console_print)")"

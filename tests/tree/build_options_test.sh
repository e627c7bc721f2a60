#!/bin/bash
# dmxtest_group (cmake/build_options.cmake), each mode with the program it needs found and missing:
# the outcome, the one status line of a group left out, and the error of a group required.
#   build_options_test.sh CMAKE
set -euo pipefail

cmake=$1
case_file=$(dirname "$0")/build_option_case.cmake
absent=dmxtest-no-such-program
left_out="-- Left out: the things, which need what is not found: $absent (GROUP=ON to require them)"
required="GROUP is ON, but the things need what is not found: $absent"
failures=0

# MODE PROGRAM STATUS(0|failed) OUTCOME(ON|OFF|none) LINE(the line the output must hold, or "")
while read -r mode program status outcome line; do
    result=0
    output=$("$cmake" -DMODE="$mode" -DPROGRAM="$program" -P "$case_file" 2>&1) || result=failed
    problems=()
    [ "$result" = "$status" ] || problems+=("status $result, not $status")
    if [ "$outcome" = none ]; then
        ! grep -q '^outcome:' <<<"$output" || problems+=("an outcome where it should have stopped")
    else
        grep -qxF "outcome: $outcome" <<<"$output" || problems+=("no outcome $outcome")
    fi
    case $line in
    left-out) grep -qxF -e "$left_out" <<<"$output" || problems+=("no line [$left_out]") ;;
    required) grep -qF -e "$required" <<<"$output" || problems+=("no error [$required]") ;;
    bad-mode) grep -qF 'GROUP is "maybe"; it takes ON, OFF or AUTO' <<<"$output" || problems+=("no error for the mode") ;;
    silent) ! grep -q 'Left out' <<<"$output" || problems+=("a line for a group not left out for a missing tool") ;;
    esac
    if [ ${#problems[@]} -gt 0 ]; then
        echo "FAILED: mode $mode, program $program: $(IFS=';'; echo "${problems[*]}")"
        sed 's/^/    /' <<<"$output"
        failures=$((failures + 1))
    fi
done <<CASES
AUTO sh 0 ON silent
AUTO $absent 0 OFF left-out
ON sh 0 ON silent
ON $absent failed none required
OFF $absent 0 OFF silent
maybe sh failed none bad-mode
CASES

[ "$failures" = 0 ] || exit 1
echo "the build options decide as expected"

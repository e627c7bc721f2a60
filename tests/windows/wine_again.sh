#!/bin/sh
# Runs a command that runs a program under wine, and runs it again, up to three times in all,
# while it ends with status 1 and every file named is empty or missing: now and then wine ends so
# at once, before the program runs, and the program never ends so, each of its failures leaving
# words in one of those files. Ends with the last run's status.
# Usage: wine_again.sh FILE... -- COMMAND [ARGUMENT...]
set -u

files=0
for word in "$@"; do
    [ "$word" = -- ] && break
    files=$((files + 1))
done
[ "$files" -lt $# ] || { echo "usage: wine_again.sh FILE... -- COMMAND [ARGUMENT...]" >&2; exit 2; }

# Whether one of the files before -- holds something.
program_ran() {
    for word in "$@"; do
        [ "$word" = -- ] && return 1
        [ -s "$word" ] && return 0
    done
}

for attempt in 1 2 3; do
    (shift "$((files + 1))" && exec "$@") && status=0 || status=$?
    [ "$status" = 1 ] && ! program_ran "$@" || exit "$status"
done
echo "wine_again.sh: wine ended with status 1 before the program ran, $attempt times" >&2
exit 1

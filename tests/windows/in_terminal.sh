#!/bin/sh
# Runs a command in a terminal of its own, a detached tmux session, for programs that need wine's
# console, which exists only on a terminal. Prints what the command printed and ends with its
# status; ends it after SECONDS. A run in which wine ended before the program ran is made again
# (wine_again.sh).
# Usage: in_terminal.sh SECONDS COMMAND [ARGUMENT...]
set -eu
limit=$1
shift
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
tmux -S "$work/tmux" new-session -d -x 120 -y 30 -- \
    sh -c 'again=$1
           shift
           sh "$again" "$0/output" -- "$@" > "$0/output" 2>&1 && status=0 || status=$?
           echo "$status" > "$0/status"' "$work" "$(dirname "$0")/wine_again.sh" "$@"
waited=0
while [ ! -s "$work/status" ]; do
    if [ "$waited" -ge $((limit * 10)) ]; then
        cat "$work/output"
        echo "in_terminal.sh: still running after $limit s: $*"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
cat "$work/output"
exit "$(cat "$work/status")"

#!/bin/sh
# Runs a command in a terminal of its own, a detached tmux session, for programs that need wine's
# console, which exists only on a terminal. Prints what the command printed and ends with its
# status; ends it after SECONDS. Now and then wine ends at once with status 1 before the program
# runs, having printed nothing: the command is then run again, up to three times in all.
# Usage: in_terminal.sh SECONDS COMMAND [ARGUMENT...]
set -eu
limit=$1
shift
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
tmux -S "$work/tmux" new-session -d -x 120 -y 30 -- \
    sh -c 'for attempt in 1 2 3; do
               "$@" > "$0/output" 2>&1 && status=0 || status=$?
               [ "$status" = 1 ] && [ ! -s "$0/output" ] || break
           done
           echo "$status" > "$0/status"' "$work" "$@"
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

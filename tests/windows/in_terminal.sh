#!/bin/sh
# Runs a command in a terminal of its own, a detached tmux session, for programs that need wine's
# console, which exists only on a terminal. Prints what the command printed and ends with its
# status; ends it after SECONDS. A run in which wine ended before the program ran is made again
# (wine_again.sh). With --screen the output stays on the terminal, 3000 columns wide, and what is
# printed is the screen once the command ended, for output that must be seen as the console
# shows it; the command then runs in the current folder.
# Usage: in_terminal.sh [--screen] SECONDS COMMAND [ARGUMENT...]
set -eu
on_screen=false
if [ "$1" = --screen ]; then
    on_screen=true
    shift
fi
limit=$1
shift
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
ended="in_terminal.sh: the command ended"
if [ "$on_screen" = true ]; then
    # The line after the command's output comes through the terminal behind it: once it is on the
    # screen, so is all the output. A status 1 with nothing printed is wine's own, made again.
    tmux -S "$work/tmux" new-session -d -c "$PWD" -x 3000 -y 30 -- \
        sh -c 'again=$1 ended=$2
               shift 2
               sh "$again" -- "$@" && status=0 || status=$?
               echo "$status" > "$0/status"
               echo "$ended"
               sleep 3600' "$work" "$(dirname "$0")/wine_again.sh" "$ended" "$@"
else
    tmux -S "$work/tmux" new-session -d -x 120 -y 30 -- \
        sh -c 'again=$1
               shift
               sh "$again" "$0/output" -- "$@" > "$0/output" 2>&1 && status=0 || status=$?
               echo "$status" > "$0/status"' "$work" "$(dirname "$0")/wine_again.sh" "$@"
fi
# What the command printed so far: the file, or the screen above the line that follows it.
printed() {
    if [ "$on_screen" = true ]; then
        tmux -S "$work/tmux" capture-pane -p | sed "/^$ended\$/,\$d"
    else
        cat "$work/output"
    fi
}
done_printing() {
    [ -s "$work/status" ] && { [ "$on_screen" = false ] || tmux -S "$work/tmux" capture-pane -p | grep -qx "$ended"; }
}
waited=0
while ! done_printing; do
    if [ "$waited" -ge $((limit * 10)) ]; then
        printed
        echo "in_terminal.sh: still running after $limit s: $*"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
printed
exit "$(cat "$work/status")"

#!/bin/sh
# Writes CHANGELOG.md as a Debian changelog, which a native package carries as changelog.gz: a
# section "## VERSION (YYYY-MM-DD)" becomes an entry of that version and day signed by the
# maintainer, each paragraph and list item of it one change, wrapped within 80 columns.
#   debian_changelog.sh CHANGELOG.md MAINTAINER OUTPUT
set -eu
changelog=$1 maintainer=$2 output=$3

# One line for each entry's header, "@@ VERSION DATE", then one line for each change.
awk '
function flush() { if (change != "") print change; change = "" }
/^## / { flush(); version = $2; date = $3; gsub(/[()]/, "", date); print "@@", version, date; inside = 1; next }
!inside || /^#/ { next }
/^$/ { flush(); next }
/^- / { flush(); sub(/^- /, "") }
{ sub(/^ +/, ""); change = change == "" ? $0 : change " " $0 }
END { flush() }
' "$changelog" | tr -d '`' >"$output.changes"

entry_end() { [ -z "${day:-}" ] || printf '\n -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "$day")"; }
: >"$output"
first=1
while IFS= read -r line; do
    case $line in
    "@@ "*)
        entry_end >>"$output"
        set -- $line
        [ "$first" = 1 ] || echo >>"$output"
        printf '%s (%s) unstable; urgency=medium\n\n' dmxtest "$2" >>"$output"
        day=$3 first=0
        ;;
    *) echo "$line" | fold -s -w 74 | sed '1s/^/  * /; 1!s/^/    /; s/ *$//' >>"$output" ;;
    esac
done <"$output.changes"
entry_end >>"$output"
rm "$output.changes"

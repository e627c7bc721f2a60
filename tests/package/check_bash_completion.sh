#!/bin/bash
# bash's completion of dmxtest as the package installs it, sourced in a bash of its own and asked
# as bash asks it (COMP_WORDS, COMP_CWORD, the function `complete` names): every option that
# `dmxtest --help` names is offered, nothing for an option's argument, a value or what follows
# `--`, and the options again after each of those.
#   check_bash_completion.sh COMPLETION DMXTEST
set -euo pipefail

completion=$1 tool=$2
checker=check_bash_completion
# shellcheck source=make_packages.sh
. "$(dirname "$0")/make_packages.sh"

help=$(env -u LD_LIBRARY_PATH "$tool" --help) || fail "$tool --help failed"
# Every option the usage names, in its table or its text; those of the table with a word in
# capitals after them take an argument.
options=$(grep -oE '(^|[ ,(])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[ ,(]//' | sort -u)
long_options=$(grep -- '^--' <<<"$options")
taking_arguments=$(sed -n 's/^  \(--[a-z-]*\) [A-Z][A-Z]* .*$/\1/p' <<<"$help")
if [ -z "$long_options" ] || [ -z "$taking_arguments" ]; then fail "found no options in $tool --help:"$'\n'"$help"; fi

# What the completion offers for a command line whose last word is the one being completed.
offered() {
    bash --norc --noprofile -c '
        . "$0"
        registered=$(complete -p dmxtest) || exit 1
        function=${registered#*-F }
        function=${function%% *}
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "$function" dmxtest "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$completion" dmxtest "$@" | sed '/^$/d' | sort -u
}

failures=0
# expect WANTED WORD...: WANTED is the options offered, one a line, or empty for none.
expect() {
    local wanted=$1 got
    shift
    got=$(offered "$@") || { echo "$checker: the completion of [dmxtest $*] failed" >&2; failures=$((failures + 1)); return; }
    [ "$got" = "$wanted" ] && return
    echo "$checker: for [dmxtest $*] the completion offers [${got//$'\n'/ }]" >&2
    comm -23 <(echo "$wanted") <(echo "$got") | sed '/^$/d; s/^/    not offered: /' >&2
    comm -13 <(echo "$wanted") <(echo "$got") | sed '/^$/d; s/^/    offered, but not wanted: /' >&2
    failures=$((failures + 1))
}

expect "$long_options" --
expect "$options" -
expect "$options" ''
expect "$(grep -- '^--st' <<<"$options")" --st
expect "$long_options" 128 --
expect "" 12
expect "" -- --
expect "" --list -- ''
for option in $options; do
    if grep -qxF -e "$option" <<<"$taking_arguments"; then
        expect "" "$option" ''
        expect "" "$option" 1
        expect "$long_options" "$option" 1 --
    else
        expect "$long_options" "$option" --
    fi
done
[ "$failures" = 0 ] || exit 1
echo "the completion offers each of the $(wc -l <<<"$options") options of dmxtest --help, and nothing for their arguments"

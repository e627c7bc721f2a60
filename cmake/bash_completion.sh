# shellcheck shell=bash
# bash's completion of dmxtest's command line, installed as
# /usr/share/bash-completion/completions/dmxtest: the options of `dmxtest --help`. An option's
# argument and the value are numbers, lists or serial numbers of the user's own, so nothing is
# offered for them, nor for anything after `--`, where every word is a value.

_dmxtest() {
    local current=${COMP_WORDS[COMP_CWORD]} word
    COMPREPLY=()
    case ${COMP_WORDS[COMP_CWORD - 1]} in
    --channels | --walk | --footprint | --ramp | --break | --mab | --rate | --slots | --start-code | --frames | --device) return 0 ;;
    esac
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [ "$word" != -- ] || return 0
    done
    case $current in
    '' | -*)
        mapfile -t COMPREPLY < <(compgen -W '--list --channels --walk --footprint --ramp --break --mab --rate --slots
            --start-code --frames --live --device --help -h --version' -- "$current")
        ;;
    esac
}
complete -F _dmxtest dmxtest

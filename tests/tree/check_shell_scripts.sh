#!/bin/bash
# Every shell script of the tree passes shellcheck at warning level, with what it sources followed.
#
#   check_shell_scripts.sh SHELLCHECK SOURCE_DIR
set -euo pipefail
shellcheck=$1
cd "$2"
mapfile -t scripts < <(find . \( -name .git -o -type d -name 'build*' \) -prune -o -name '*.sh' -print | sort)
[ "${#scripts[@]}" -gt 0 ] || { echo "check_shell_scripts: no script found in $2" >&2; exit 1; }
"$shellcheck" --external-sources --severity=warning "${scripts[@]}"
echo "check_shell_scripts: ${#scripts[@]} scripts, no finding"

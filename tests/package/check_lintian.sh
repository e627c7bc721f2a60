#!/bin/bash
# lintian on the Debian package that the debian_package test made: no error and no warning, but
# for the tags given, which the placeholder maintainer address brings while it is the default.
#   check_lintian.sh LINTIAN PACKAGE_DIR [ALLOWED_TAG...]
set -euo pipefail

lintian=$1 folder=$2
allowed=("${@:3}")
if [ -z "$lintian" ]; then
    echo "lintian is not installed: the package is not checked with it"
    exit 77
fi
package=$(echo "$folder"/dmxtest_*.deb)
[ -f "$package" ] || { echo "check_lintian: no package in $folder" >&2; exit 1; }

status=0
"$lintian" --fail-on none "$package" >"$folder/lintian" 2>"$folder/lintian-errors" || status=$?
[ "$status" = 0 ] || { echo "check_lintian: lintian ended with status $status: $(cat "$folder/lintian-errors")" >&2; exit 1; }
cat "$folder/lintian"
found=$(grep -E '^[EW]: ' "$folder/lintian" | awk '{ print $3 }' | sort -u)
for tag in $found; do
    # Not through a pipe: bash's printf writes a line at a time, and grep -q, gone at the first
    # match, would leave it to end with SIGPIPE, which pipefail takes for a tag not allowed.
    grep -qxF -e "$tag" <<<"$(printf '%s\n' "${allowed[@]}")" || {
        echo "check_lintian: lintian reports $tag on $(basename "$package")" >&2
        exit 1
    }
done
echo "lintian finds nothing wrong with $(basename "$package")${allowed:+ but ${allowed[*]}}"

#!/bin/bash
# Formats the C++ sources of the tree (its .cpp and .h files outside build trees) with clang-format
# and the tree's .clang-format. With --check it changes nothing: it names each file that is not
# formatted and ends with status 1.
#
#   tools/format.sh [--check] [TREE]
#
# CLANG_FORMAT names the program, clang-format by default.
set -euo pipefail

check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
tree=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
clang_format=${CLANG_FORMAT:-clang-format}
cd "$tree"

mapfile -t sources < <(find . \( -name .git -o -type d -name 'build*' \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
[ "${#sources[@]}" -gt 0 ] || { echo "tools/format.sh: no C++ source in $tree" >&2; exit 1; }
if [ "$check" = 0 ]; then
    "$clang_format" -i --style=file "${sources[@]}"
    exit 0
fi

unformatted=()
for source in "${sources[@]}"; do
    "$clang_format" --style=file "$source" | cmp -s - "$source" || unformatted+=("${source#./}")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "tools/format.sh: not formatted (tools/format.sh formats them): ${unformatted[*]}"
    exit 1
fi
echo "tools/format.sh: ${#sources[@]} files, all formatted"

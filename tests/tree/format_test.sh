#!/bin/bash
# tools/format.sh on a tree of its own with the project's .clang-format: --check passes on formatted
# sources, fails naming each file that is not, and passes again once the script has formatted it.
#   format_test.sh FORMAT_SCRIPT CLANG_FORMAT STYLE_FILE
set -euo pipefail

format=$1
export CLANG_FORMAT=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$3" "$tree/.clang-format"
mkdir -p "$tree/device" "$tree/build/device"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cat >"$tree/device/formatted.cpp" <<'CODE'
#include "device/formatted.h"

namespace {

int larger(int a, int b) { return a > b ? a : b; }

}  // namespace
CODE
# Two-space indents, a brace of its own and a line past 120 columns.
cat >"$tree/device/unformatted.cpp" <<'CODE'
int smaller(int a, int b)
{
  if (a < b) return a;
  return b + 0 * (a + b + a + b + a + b + a + b + a + b + a + b + a + b + a + b + a + b + a + b + a + b + a + b + a);
}
CODE
# A build tree is not the tree's own code.
cp "$tree/device/unformatted.cpp" "$tree/build/device/"
formatted_copy=$(cat "$tree/device/formatted.cpp")

output=$("$format" --check "$tree" 2>&1) && fail "--check passed with device/unformatted.cpp: $output"
grep -qx "tools/format.sh: not formatted (tools/format.sh formats them): device/unformatted.cpp" <<<"$output" ||
    fail "--check did not name device/unformatted.cpp alone: $output"

"$format" "$tree" || fail "formatting the tree failed"
output=$("$format" --check "$tree" 2>&1) || fail "--check failed after formatting: $output"
[ "$(cat "$tree/device/formatted.cpp")" = "$formatted_copy" ] || fail "a formatted file was changed"
grep -qx "    if (a < b) return a;" "$tree/device/unformatted.cpp" || fail "not formatted: $(cat "$tree/device/unformatted.cpp")"
awk 'length > 120 { exit 1 }' "$tree/device/unformatted.cpp" || fail "a line past 120 columns is left"
cmp -s "$tree/build/device/unformatted.cpp" "$tree/device/unformatted.cpp" && fail "the build tree was formatted"

[ "$failures" = 0 ] || exit 1
echo "format.sh finds and formats what is not formatted"

#!/usr/bin/env bash
# The data-tree builder writes a tree once and leaves it alone while the builder is the same; a
# tree stamped by another builder (or by none) is written again.
#   datatree_stamp.sh BUILDER
set -uo pipefail
builder=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$builder" "$tree" || fail "first build failed"
[ -s "$tree/.zr_datatree.stamp" ] || fail "no stamp after the first build"
file=$(find "$tree" -type f ! -name .zr_datatree.stamp | head -1)
[ -n "$file" ] || fail "the tree is empty"
touch -d "2000-01-01" "$file"
before=$(stat -c %Y "$file")

"$builder" "$tree" || fail "second build failed"
[ "$(stat -c %Y "$file")" = "$before" ] || fail "the same builder wrote the tree again"

echo "0000000000000000" >"$tree/.zr_datatree.stamp"  # as if another builder wrote it
"$builder" "$tree" || fail "third build failed"
[ "$(stat -c %Y "$file")" != "$before" ] || fail "a tree of another builder was left alone"
[ "$(cat "$tree/.zr_datatree.stamp")" != "0000000000000000" ] || fail "the stamp was not renewed"
echo "ok"

#!/usr/bin/env bash
# The golden runner on a scratch folder, with `cat` as the program: a changed
# expected file fails with a diff, the update mode rewrites it, and then the
# check passes; orphaned and missing expected files fail.
set -euo pipefail
runner="$(cd "$(dirname "$0")/.." && pwd)/golden.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

printf 'one\ntwo\n' >"$dir/a.in"
printf 'one\ntwo\n' >"$dir/a.out"
bash "$runner" "$dir" .in .out cat >/dev/null || fail "matching output refused"

printf 'one\nTWO\n' >"$dir/a.out"
if output=$(bash "$runner" "$dir" .in .out cat); then fail "changed expected file accepted"; fi
grep -q '^-TWO$' <<<"$output" || fail "no diff line for the changed expected line: $output"
grep -q '^+two$' <<<"$output" || fail "no diff line for the actual line: $output"

GOLDEN_UPDATE=1 bash "$runner" "$dir" .in .out cat | grep -q "updated $dir/a.out" || fail "update did not say what it wrote"
cmp -s "$dir/a.in" "$dir/a.out" || fail "update did not write the output"
bash "$runner" "$dir" .in .out cat >/dev/null || fail "check after the update failed"

printf 'x\n' >"$dir/b.in"
if bash "$runner" "$dir" .in .out cat >/dev/null; then fail "missing expected file accepted"; fi
GOLDEN_UPDATE=1 bash "$runner" "$dir" .in .out cat >/dev/null || fail "update did not create the expected file"
printf 'x\n' >"$dir/c.out"
if bash "$runner" "$dir" .in .out cat >/dev/null; then fail "expected file without input accepted"; fi
rm "$dir/c.out"
if bash "$runner" "$dir" .in .out false >/dev/null; then fail "failing program accepted"; fi
echo "golden runner: ok"

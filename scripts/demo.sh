#!/usr/bin/env bash
# The main job: a lab session from a formula file. Builds the lab, makes a
# fresh lab directory, runs examples/counter.formula in it (register a user,
# compile a logic from its manifest, deploy it, invoke it, exit saving the
# lab), then a second formula that sees what the first one saved.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S . -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" --target vornel
VORNEL="$BUILD/cmd/vornel/vornel"

LAB_ROOT=$(mktemp -d)
trap 'rm -rf "$LAB_ROOT"' EXIT
LAB="$LAB_ROOT/lab"

echo "\$ vornel init -e $LAB"
"$VORNEL" init -e "$LAB"
echo
echo "\$ vornel run examples/counter.formula -e $LAB"
"$VORNEL" run examples/counter.formula -e "$LAB"
echo
echo "\$ vornel run examples/counter-check.formula -e $LAB"
"$VORNEL" run examples/counter-check.formula -e "$LAB"

#!/usr/bin/env bash
# The main job, in two parts.
# 1. A lab session from a formula file: builds the lab, makes a fresh lab
#    directory, runs examples/counter.formula in it (register a user,
#    compile a logic from its manifest, deploy it, invoke it, exit saving
#    the lab), then a second formula that sees what the first one saved.
# 2. From Mirel source to the lab: copies the example project
#    examples/mirel/calc to a temporary folder, compiles it with mirel,
#    runs a lab session on the manifest it wrote, then runs the project's
#    own test comments with `mirel labtest`.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S . -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" --target vornel mirel
VORNEL="$PWD/$BUILD/cmd/vornel/vornel"
MIREL="$PWD/$BUILD/cmd/mirel/mirel"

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

PROJECT="$LAB_ROOT/calc"
cp -R examples/mirel/calc "$PROJECT"
cd "$PROJECT"
echo
echo "\$ cd $PROJECT && ls"
ls
echo
echo "\$ mirel compile    # writes calc.yaml, says nothing when all is well"
"$MIREL" compile
ls calc.yaml
cat >session.formula <<'FORMULA'
register alice
set designated.sender alice
compile Calc from manifest("calc.yaml")
deploy Calc.Init!()
invoke Calc.Avg(a: 7, b: 10)
invoke Calc.Twice(a: 21)
exit
FORMULA
echo
echo "\$ vornel init -e lab && vornel run session.formula -e lab"
cat session.formula
"$VORNEL" init -e lab
"$VORNEL" run session.formula -e lab
echo
echo "\$ mirel labtest Calc -l $VORNEL"
"$MIREL" labtest Calc -l "$VORNEL" 2>&1

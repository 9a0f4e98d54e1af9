#!/usr/bin/env bash
# Writes cmd/mirel/hot-functions.txt, the functions a compile runs, which the
# linker places side by side in mirel. The kernel maps a program's code as it
# is first run, a 64 KiB piece at a time, and each piece costs a page fault:
# with the functions of a compile spread over the whole program, a small
# compile spends a good part of its time in these faults.
#
#   scripts/hot-functions.sh [build folder]    (default: build)
#
# Run it when the compiler's code has changed much: the names are taken from
# callgrind runs (valgrind) of a Release build, compiling the example
# projects and generated modules, small and large. A name the program no
# longer has is passed over by the linker; a function missing from the list
# is only placed farther away.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
mirel=$build/cmd/mirel/mirel
seeds=$build/fuzz/compiler/compiler_generated_seeds
for program in "$mirel" "$seeds"; do
  [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 2; }
done
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/projects" "$work/seeds" "$work/profiles"
cp -r examples/mirel/. "$work/projects/"
"$seeds" "$work/seeds" 200 >/dev/null
# Larger modules take paths that small ones never do (hash tables past their
# first few entries).
"$seeds" "$work/seeds" 1 1000 1000 >/dev/null
"$seeds" "$work/seeds" 1 10000 10000 >/dev/null
for seed in "$work/seeds"/*.mirel; do
  project=$work/projects/$(basename "$seed" .mirel)
  mkdir -p "$project"
  cp "$seed" "$project/"
  module=$(sed -n 's/^mirel[[:space:]]\+\([^[:space:]]\+\).*/\1/p' "$seed" | head -n 1)
  (cd "$project" && "$mirel" vusk init "${module:-M}" >/dev/null)
done

for project in "$work/projects"/*/; do
  (cd "$project" && valgrind -q --tool=callgrind --demangle=no --compress-strings=no \
     --callgrind-out-file="$work/profiles/$(basename "$project").out" "$mirel" compile >/dev/null 2>&1) || true
done

# Every function a profile names, without callgrind's recursion marks, those
# that more compiles run first: what every compile runs comes to lie on the
# fewest pieces.
for profile in "$work/profiles"/*.out; do
  grep -E '^c?fn=' "$profile" | sed -e 's/^c\?fn=//' -e "s/'[0-9]*\$//" | sort -u
done | grep -v -E '^(\(below main\)|0x[0-9a-f]+)$' | sort | uniq -c | sort -s -k1,1nr | awk '{ print $2 }' >"$work/hot"
# Under valgrind the C library picks other variants of its string functions
# than on the machine that runs mirel: every variant of a hot one is kept.
# Every resolver of such variants runs when a static program starts: those
# come first.
nm "$mirel" >"$work/symbols"
families=$(sed -n 's/^\(__\(mem\|str\|wmem\|wcs\|raw\)[a-z]*_\).*\(sse\|avx\|evex\|erms\).*/\1/p' "$work/hot" | sort -u)
{
  awk '$2 == "i" { print $3 }' "$work/symbols"
  for family in $families; do awk -v f="$family" '$2 ~ /^[tT]$/ && index($3, f) == 1 { print $3 }' "$work/symbols"; done
  cat "$work/hot"
} | awk '!seen[$0]++' >cmd/mirel/hot-functions.txt
echo "hot-functions: $(wc -l <cmd/mirel/hot-functions.txt) functions in cmd/mirel/hot-functions.txt"

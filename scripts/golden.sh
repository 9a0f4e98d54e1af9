#!/usr/bin/env bash
# Golden-file check: runs a program on every input file of a folder and
# compares its standard output with the expected file beside the input.
#
#   scripts/golden.sh <folder> <input-ext> <expected-ext> <program> [args...]
#
# The input's path comes after the given arguments (a.mirel -> a.expected).
# A mismatch prints a unified diff; an expected file without its input, a
# missing expected file or a program that fails is a failure too. With
# GOLDEN_UPDATE=1 the outputs are written into the expected files instead
# (scripts/update-golden.sh).
set -euo pipefail
if (( $# < 4 )); then
  echo "usage: $0 <folder> <input-ext> <expected-ext> <program> [args...]" >&2
  exit 2
fi
folder=$1 input_ext=$2 expected_ext=$3
shift 3

actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
shopt -s nullglob
inputs=("$folder"/*"$input_ext")
if (( ${#inputs[@]} == 0 )); then
  echo "no $input_ext files in $folder" >&2
  exit 1
fi

failed=0
for expected in "$folder"/*"$expected_ext"; do
  if [[ ! -e ${expected%"$expected_ext"}$input_ext ]]; then
    echo "expected file without its input: $expected"
    failed=1
  fi
done
for input in "${inputs[@]}"; do
  expected=${input%"$input_ext"}$expected_ext
  if ! "$@" "$input" >"$actual"; then
    echo "the program failed on $input: $*"
    failed=1
  elif [[ ${GOLDEN_UPDATE:-} == 1 ]]; then
    if ! cmp -s "$actual" "$expected"; then
      cp "$actual" "$expected"
      echo "updated $expected"
    fi
  elif [[ ! -e $expected ]]; then
    echo "missing $expected (scripts/update-golden.sh writes it)"
    failed=1
  elif ! diff -u --label "$expected" --label "output for $input" "$expected" "$actual"; then
    failed=1
  fi
done
exit "$failed"

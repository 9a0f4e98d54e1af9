#!/usr/bin/env bash
# Rewrites the expected files of every golden test (CTest label "golden")
# from what the programs print now, and names the files it changed. Read the
# changes (git diff) before committing them: they become the tests.
#
#   scripts/update-golden.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

if [[ ! -f "$BUILD/CTestTestfile.cmake" ]]; then
  cmake -S . -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" --target golden_programs
status=0
log=$(GOLDEN_UPDATE=1 ctest --test-dir "$BUILD" -L golden -V 2>&1) || status=$?
# ctest -V prefixes each line of a test's output with the test's number.
grep -E '^[0-9]+: ' <<<"$log" | sed -E 's/^[0-9]+: //' | grep -vE '^(Test command|Working Directory|Environment variables|Test timeout)' || true
if (( status != 0 )); then
  echo "some golden tests could not be updated:" >&2
  grep -E 'Failed|\*\*\*' <<<"$log" >&2 || true
fi
exit "$status"

#!/usr/bin/env bash
# Kills `vornel init` with SIGKILL at each of its system calls that write
# (through strace's fault injection: the Nth call of a kind is replaced by
# the signal) and checks after each kill that the target is either absent
# or a lab that opens, and that a second init then makes a lab and leaves
# nothing else beside it.
#
#   scripts/init-kill-check.sh [VORNEL] [CALLS]   (default build/cmd/vornel/vornel, 12)
#
# Needs strace. Not a CTest test: it depends on strace and takes a while.
# It prints one line per failure and "N passed, M failed".
set -euo pipefail

VORNEL=$(realpath "${1:-build/cmd/vornel/vornel}")
CALLS=${2:-12}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
printf 'users\n' >f.logic

passed=0 failed=0 absent=0 made=0
for call in mkdir openat write fsync close rename renameat2 unlink rmdir; do
  for ((n = 1; n <= CALLS; n++)); do
    rm -rf P
    mkdir P
    # In a shell of its own, whose notice of the kill goes nowhere.
    (strace -f -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$n" \
      "$VORNEL" init -e P/D >/dev/null 2>&1 || true) 2>/dev/null
    problems=()
    if [[ -e P/D ]]; then
      made=$((made + 1))
      "$VORNEL" run f.logic -e P/D >/dev/null 2>&1 || problems+=("P/D is there but does not open")
    else
      absent=$((absent + 1))
      "$VORNEL" init -e P/D >/dev/null || problems+=("a second init failed")
    fi
    "$VORNEL" run f.logic -e P/D >/dev/null 2>&1 || problems+=("the lab does not open after the second init")
    left=$(ls -A P | grep -vx D || true)
    # A first init killed after its rename may leave nothing but the lab;
    # one killed before it leaves a build folder the second init removed.
    [[ -z "$left" ]] || problems+=("left beside the lab: $left")
    if ((${#problems[@]})); then
      failed=$((failed + 1))
      echo "$call #$n: ${problems[*]}"
    else
      passed=$((passed + 1))
    fi
  done
done

echo "kills that left no lab: $absent, a lab: $made"
echo "$passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Kills `vornel run` with SIGKILL at random moments, over and over on one lab,
# and checks after each kill that the lab's save was whole or absent. Each
# run registers a new user kN, makes it the sender and increments a counter
# kept in a logic, then exits (which saves). After each kill the next session
# must open the lab cleanly and find both of the run's changes or neither
# (the counter grown by as much as the k users), the counter never lower
# than before, and nothing in the folder but the lab's own files.
#
#   scripts/save-kill-check.sh [VORNEL] [RUNS]     (default build/cmd/vornel/vornel, 300)
#
# Not a CTest test: it takes minutes and depends on timing. It prints one
# line per outcome kind and "N passed, M failed".
set -euo pipefail

VORNEL=$(realpath "${1:-build/cmd/vornel/vornel}")
RUNS=${2:-300}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

cat >counter.yaml <<'YAML'
syntax: 0.1.0
engine:
  kind: VOLM
elements:
  - ptr: 0
    kind: state
    data:
      kind: persistent
      fields:
        - slot: 0
          label: count
          type: u64
  - ptr: 1
    deps: [0]
    kind: routine
    data:
      name: Init!
      kind: deployer
      executes:
        asm:
          - TERM
  - ptr: 2
    deps: [0]
    kind: routine
    data:
      name: Inc
      kind: invokable
      executes:
        asm:
          - PLOAD $0 &0
          - INCR $0
          - PSAVE $0 &0
          - TERM
  - ptr: 3
    deps: [0]
    kind: routine
    data:
      name: Get
      kind: invokable
      returns:
        - slot: 0
          label: count
          type: u64
      executes:
        asm:
          - PLOAD $0 &0
          - YIELD $0 &0
          - TERM
YAML

"$VORNEL" init -e D >/dev/null
printf 'register base\nset designated.sender base\ncompile C from manifest("counter.yaml")\ndeploy C.Init!()\nexit\n' >setup.logic
"$VORNEL" run setup.logic -e D >/dev/null
printf 'users\ninvoke C.Get()\n' >check.logic

# The lab as a session that opens it sees it: "USERS COUNT", with USERS the
# number of k users.
observe() {
  local out
  out=$("$VORNEL" run check.logic -e D)
  local users count
  users=$(grep -cE '^[0-9]+\] k[0-9]+ ' <<<"$out" || true)
  count=$(sed -nE 's/.*Execution Outputs \|\|\| count: ([0-9]+) .*/\1/p' <<<"$out")
  echo "$users ${count:-none}"
}

# How long one whole run takes, to spread the kills over it at first.
printf 'register k0\nset designated.sender k0\ninvoke C.Inc()\nexit\n' >run.logic
start=$(date +%s%N)
"$VORNEL" run run.logic -e D >/dev/null
span_us=$(( ($(date +%s%N) - start) / 1000 ))

passed=0 failed=0 whole=0 none=0 finished=0 completed=0
last=1 last_users=1
for ((n = 1; n <= RUNS; n++)); do
  printf 'register k%d\nset designated.sender k%d\ninvoke C.Inc()\nexit\n' "$n" "$n" >run.logic
  "$VORNEL" run run.logic -e D >/dev/null &
  pid=$!
  # Anywhere in the last three quarters of a usual run, where the save is.
  delay_us=$(( RANDOM * 32768 + RANDOM ))
  delay_us=$(( span_us / 4 + delay_us % (span_us * 3 / 4 + 1) ))
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  # The span follows the machine's pace: kills land around the run's end,
  # where the save is, about as often before it as after.
  if wait "$pid" 2>/dev/null; then
    completed=$((completed + 1))
    span_us=$((span_us * 19 / 20))
  else
    span_us=$((span_us * 21 / 20))
  fi
  [[ -e D/.save-journal ]] && finished=$((finished + 1))

  read -r users count < <(observe)
  problems=()
  # Judged on what this run added, so that one failure is counted once.
  [[ "$count" != none && "$count" -ge "$last" ]] || problems+=("counter went from $last to $count")
  [[ "$count" == none || $((count - last)) == $((users - last_users)) ]] ||
    problems+=("counter +$((count - last)) with $((users - last_users)) new k users")
  strays=$(ls -A D | grep -vE '^(\.lock|inventory\.json|user-(base|k[0-9]+)\.json|logic-C\.json)$' || true)
  [[ -z "$strays" ]] || problems+=("stray files: $strays")
  if ((${#problems[@]})); then
    failed=$((failed + 1))
    echo "run $n: ${problems[*]}"
  else
    passed=$((passed + 1))
  fi
  if [[ "$count" != none && "$count" -gt "$last" ]]; then whole=$((whole + 1)); else none=$((none + 1)); fi
  [[ "$count" == none ]] || last=$count
  last_users=$users
done

echo "runs saved whole: $whole, saved nothing: $none, ran to the end before the kill: $completed"
echo "saves finished from their journal by the next session: $finished"
echo "$passed passed, $failed failed"
((failed == 0))

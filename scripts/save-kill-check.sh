#!/usr/bin/env bash
# Kills `vornel run` with SIGKILL at random moments, over and over on one lab,
# and checks after each kill that the lab's save was whole or absent. Each
# run wipes the k user of the run before, registers a new user kN, makes it
# the sender and increments a counter kept in a logic, then exits (which
# saves). After each kill the next session must open the lab cleanly and
# find all of the run's changes or none: the counter one higher and kN the
# only k user, or the counter as it was and the old k user still there. The
# counter is never lower than before, every user the index names has its
# file and every user file is named (no warning at opening), and nothing is
# in the folder but the lab's own files.
#
# Then, when strace is at hand, FAULTS more runs (default RUNS / 5) are not
# killed but have one or two of their save's system calls fail with EIO, as
# a failing disk gives: a sync of the lab folder (before the journal, the
# journal's own, the last one) and the journal's removal. The same checks
# hold after each.
#
#   scripts/save-kill-check.sh [VORNEL] [RUNS] [FAULTS]
#                               (default build/cmd/vornel/vornel, 300, RUNS / 5)
#
# Not a CTest test: it takes minutes and depends on timing. It prints one
# line per outcome kind and "N passed, M failed".
set -euo pipefail

VORNEL=$(realpath "${1:-build/cmd/vornel/vornel}")
RUNS=${2:-300}
FAULTS=${3:-$((RUNS / 5))}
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

# The lab as a session that opens it sees it: "USERS COUNT WARNINGS", with
# USERS the k users named by the index (comma-separated, "-" for none) and
# WARNINGS the number of lines the opening wrote on standard error.
observe() {
  local out err
  out=$("$VORNEL" run check.logic -e D 2>err.txt)
  local users count
  users=$(sed -nE 's/^[0-9]+\] (k[0-9]+) .*/\1/p' <<<"$out" | sort | paste -sd, -)
  count=$(sed -nE 's/.*Execution Outputs \|\|\| count: ([0-9]+) .*/\1/p' <<<"$out")
  echo "${users:--} ${count:-none} $(wc -l <err.txt)"
}

# Problems of the folder D against the k users the index names: a named
# user without a file, or a user file that no name holds.
files_problems() {
  local named=" base ${1//,/ } " file name
  for name in $named; do
    [[ -e D/user-$name.json ]] || echo "user $name is named but has no file"
  done
  for file in D/user-*.json; do
    name=${file#D/user-}
    name=${name%.json}
    [[ "$named" == *" $name "* ]] || echo "file user-$name.json is named by no index entry"
  done
}

# How long one whole run takes, to spread the kills over it at first.
printf 'register k0\nset designated.sender k0\ninvoke C.Inc()\nexit\n' >run.logic
start=$(date +%s%N)
"$VORNEL" run run.logic -e D >/dev/null
span_us=$(( ($(date +%s%N) - start) / 1000 ))

passed=0 failed=0 whole=0 none=0 finished=0 completed=0
last=1 current=k0

# Judges run n once it ended: the lab as the next session sees it holds all
# of the run's changes or none of them.
judge() {
  local n=$1 users count warnings problem strays
  [[ -e D/.save-journal ]] && finished=$((finished + 1))
  read -r users count warnings < <(observe)
  problems=()
  # Judged on what this run changed, so that one failure is counted once.
  if [[ "$count" == "$last" ]]; then
    [[ "$users" == "$current" ]] || problems+=("counter as it was with k users $users, not $current")
  elif [[ "$count" != none && "$count" == $((last + 1)) ]]; then
    [[ "$users" == "k$n" ]] || problems+=("counter one higher with k users $users, not k$n")
  else
    problems+=("counter went from $last to $count")
  fi
  while read -r problem; do
    [[ -z "$problem" ]] || problems+=("$problem")
  done < <(files_problems "${users/#-/}")
  ((warnings == 0)) || problems+=("the opening warned: $(tr '\n' ' ' <err.txt)")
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
  [[ "$users" == - || "$users" == *,* ]] || current=$users
}

run_logic() {
  printf 'wipe users.%s\nregister k%d\nset designated.sender k%d\ninvoke C.Inc()\nexit\n' "$current" "$1" "$1" >run.logic
}

for ((n = 1; n <= RUNS; n++)); do
  run_logic "$n"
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
  judge "$n"
done

echo "runs saved whole: $whole, saved nothing: $none, ran to the end before the kill: $completed"
echo "saves finished from their journal by the next session: $finished"

if ! command -v strace >/dev/null || ! strace -f -qq -o /dev/null true 2>/dev/null; then
  echo "no strace that can trace here: the runs with failing system calls are left out"
  FAULTS=0
fi
whole=0 none=0 finished=0
# The folder's syncs are those of the folder D, the journal's removal that
# of D/.save-journal (a session that opens the lab removes a journal left
# over first). strace matches a path to the first one a call names, so a
# rename into D/.save-journal is out of its reach.
for ((f = 1; f <= FAULTS; f++)); do
  n=$((RUNS + f))
  run_logic "$n"
  faults=()
  sync=$((RANDOM % 4)) removal=$((RANDOM % 2))
  ((sync == 0)) || faults+=(-e "inject=fsync:error=EIO:when=$sync")
  ((removal == 0)) || faults+=(-e "inject=unlink:error=EIO:when=1")
  # No fault drawn: the double one, the journal's sync and its removal.
  ((${#faults[@]})) || faults+=(-e "inject=fsync:error=EIO:when=2" -e "inject=unlink:error=EIO:when=1")
  strace -f -qq -o /dev/null -P D -P D/.save-journal -e trace=fsync,unlink "${faults[@]}" \
    "$VORNEL" run run.logic -e D >/dev/null 2>&1 || true
  judge "$n"
done
if ((FAULTS)); then
  echo "runs with failing system calls: $FAULTS; saved whole: $whole, saved nothing: $none"
  echo "of these, saves finished from their journal by the next session: $finished"
fi
echo "$passed passed, $failed failed"
((failed == 0))

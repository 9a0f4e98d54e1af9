#!/usr/bin/env bash
# The guide check's lab sessions and failing blocks catch what they should:
# small documents, each a module and one session or failing block, run
# through `mirel_example.sh guide`; each case gives the status the check
# must end with and the text its log must hold.
#
#   scripts/tests/guide_sessions_test.sh <mirel> <vornel>
set -euo pipefail
if (( $# != 2 )); then
  echo "usage: $0 <mirel> <vornel>" >&2
  exit 2
fi
mirel=$1 vornel=$2
check=$(dirname "$0")/mirel_example.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A lab that answers at the prompt on standard output instead of standard
# error.
cat >"$scratch/loud-vornel" <<EOF
#!/usr/bin/env bash
if [[ \$1 == start ]]; then exec "$vornel" "\$@" 2>&1; fi
exec "$vornel" "\$@"
EOF
chmod +x "$scratch/loud-vornel"

fence='```'
module="${fence}mirel
mirel Echo

// < invoke TEST.Twice(n: 2)
// > r: 4
endpoint invokable Twice(n U64) -> (r U64):
    yield r n * 2
${fence}"

# session KIND PROMPT LAST: a session that calls Twice, ending with LAST.
session() {
  local p=$2
  printf '%s\n' "$module" "${fence}$1" \
    "$p register ann" "user 'ann' created with address '0x…'" \
    "$p set designated.sender ann" "designated.sender: ref<ann>" \
    "$p compile Echo from manifest(\"echo.yaml\")" "logic 'Echo' […] compiled with … FUEL" \
    "$p invoke Echo.Twice(n: 2)" "Execution Complete! [… FUEL]" "$3" "$fence"
}

# failing EXPECTED FAILS: a module and a failing block whose test of Twice
# expects EXPECTED and whose log must say FAILS.
failing() {
  printf '%s\n' "$module" "${fence}mirel-failing" "mirel Miss" "" "// < invoke TEST.Twice(n: 2)" "// > $1" \
    "// fails: $2" "endpoint invokable Twice(n U64) -> (r U64):" "    yield r n * 2" "$fence"
}

failed=0
# expect NAME LAB STATUS TEXT DOCUMENT: the check of DOCUMENT with LAB ends
# with STATUS and its log holds TEXT.
expect() {
  local name=$1 lab=$2 want_status=$3 want_text=$4 log status=0
  printf '%s\n' "$5" >"$scratch/doc.md"
  log=$(bash "$check" guide "$mirel" "$lab" "$scratch/doc.md" 2>&1) || status=$?
  if (( status != want_status )) || [[ $log != *"$want_text"* ]]; then
    echo "FAIL $name: status $status (want $want_status), log:" >&2
    printf '%s\n' "$log" >&2
    failed=1
  else
    echo "ok $name"
  fi
}

# The lab ends an output line with a blank; a shown line must too.
expect "run as printed" "$vornel" 0 "== lab session" \
  "$(session vornel-run '>> ' 'Execution Outputs ||| r: 4 ')"
expect "prompt as printed" "$vornel" 0 "== lab session" \
  "$(session vornel-start '>>>' 'Execution Outputs ||| r: 4 ')"
expect "a run without the final blank" "$vornel" 1 \
  $'FAIL: line 9 shows: Execution Outputs ||| r: 4\n      the lab printed: Execution Outputs ||| r: 4 \n      (they differ only in the blanks at the end of the line)' \
  "$(session vornel-run '>> ' 'Execution Outputs ||| r: 4')"
expect "a prompt without the final blank" "$vornel" 1 "FAIL: line 5 shows: Execution Outputs ||| r: 4"$'\n' \
  "$(session vornel-start '>>>' 'Execution Outputs ||| r: 4')"
expect "a blank the lab does not print" "$vornel" 1 "FAIL: line 9 shows: Execution Outputs ||| r: 4  "$'\n' \
  "$(session vornel-run '>> ' 'Execution Outputs ||| r: 4  ')"
expect "a … that ends the line" "$vornel" 0 "== lab session" \
  "$(session vornel-run '>> ' 'Execution Outputs ||| r: …')"
expect "a … inside the line" "$vornel" 0 "== lab session" \
  "$(session vornel-start '>>>' 'Execution … r: 4 ')"
expect "an answer unlike the lab's" "$vornel" 1 "FAIL: line 9 shows: Execution Outputs ||| r: 5 " \
  "$(session vornel-run '>> ' 'Execution Outputs ||| r: 5 ')"
expect "a line the lab never prints" "$vornel" 1 "FAIL: the lab printed nothing for line 6: more" \
  "$(session vornel-start '>>>' $'Execution Outputs ||| r: 4 \nmore')"
expect "a … that hides a difference" "$vornel" 1 "FAIL: line 9 shows: Execution … r: 5 " \
  "$(session vornel-run '>> ' 'Execution … r: 5 ')"
expect "answers on standard output" "$scratch/loud-vornel" 1 "FAIL: standard output holds more than the banner" \
  "$(session vornel-start '>>>' 'Execution Outputs ||| r: 4 ')"
expect "a test that fails as shown" "$vornel" 0 "== failing block" \
  "$(failing 'r: 5' 'name r: has value 4 in output, 5 expected')"
expect "a failing block whose test passes" "$vornel" 1 "FAIL: mirel labtest ended with status 0, not 1" \
  "$(failing 'r: 4' 'r: 4')"
expect "a failure unlike the log's" "$vornel" 1 "FAIL: the log does not say: name r: has value 4 in output, 6" \
  "$(failing 'r: 5' 'name r: has value 4 in output, 6 expected')"
exit $failed

#!/usr/bin/env bash
# An example Mirel project checked with the built programs, on a copy in a
# scratch folder:
#   labtest  `mirel labtest -l <vornel>` passes only if every module tested
#            logs "N / N tests passed, 0 failed" with N >= 1;
#   formats  the project compiled as JSON, YAML and ZUNA manifests, each
#            loaded in one lab as its own logic: `compile` must answer with
#            the logic it made.
#
#   scripts/tests/mirel_example.sh labtest|formats <mirel> <vornel> <example folder>
set -euo pipefail
if (( $# != 4 )); then
  echo "usage: $0 labtest|formats <mirel> <vornel> <example folder>" >&2
  exit 2
fi
check=$1 mirel=$2 vornel=$3 example=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$example"/. "$scratch/project"

labtest() {
  mkdir "$scratch/tmp"

  # mirel ends with status 0 whatever the tests did: the log is the verdict.
  log=$(cd "$scratch/project" && TMPDIR="$scratch/tmp" LOG_FILTER=info "$mirel" labtest -l "$vornel" 2>&1)
  printf '%s\n' "$log"

  modules=$(grep -c 'Testing module: ' <<<"$log" || true)
  passed=$(grep -cE '\] ([1-9][0-9]*) / \1 tests passed, 0 failed$' <<<"$log" || true)
  if (( modules == 0 )); then
    echo "FAIL: no module was tested" >&2
    exit 1
  fi
  if (( passed != modules )); then
    echo "FAIL: $passed of $modules modules passed all of at least one test" >&2
    exit 1
  fi
  if [[ -n $(ls -A "$scratch/tmp") ]]; then
    echo "FAIL: the runner left its temporary folder behind" >&2
    exit 1
  fi
}

formats() {
  cd "$scratch/project"
  "$vornel" init -e "$scratch/lab" >/dev/null

  failed=0
  for format in JSON YAML ZUNA; do
    ext=$(tr '[:upper:]' '[:lower:]' <<<"$format")
    sed -E "s/^format = \"(JSON|YAML|ZUNA)\"/format = \"$format\"/" mirel.vusk >mirel.vusk.new
    mv mirel.vusk.new mirel.vusk
    output=$(sed -nE 's/^output = "(.*)"/\1/p' mirel.vusk)
    compiled=$("$mirel" compile 2>&1)
    if [[ -n $compiled || ! -f $output.$ext ]]; then
      echo "FAIL $format: mirel compile wrote no $output.$ext: $compiled" >&2
      failed=1
      continue
    fi
    printf 'compile M%s from manifest("%s")\nexit\n' "$format" "$PWD/$output.$ext" >load.logic
    loaded=$("$vornel" run load.logic -e "$scratch/lab" 2>&1)
    if ! grep -q "^logic 'M$format' \[" <<<"$loaded"; then
      echo "FAIL $format: the lab did not load $output.$ext:" >&2
      printf '%s\n' "$loaded" >&2
      failed=1
    else
      echo "ok $format: $output.$ext"
    fi
  done
  return $failed
}

case $check in
  labtest) labtest ;;
  formats) formats ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac

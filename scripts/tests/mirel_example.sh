#!/usr/bin/env bash
# An example Mirel project checked with the built programs, on a copy in a
# scratch folder:
#   labtest  `mirel labtest -l <vornel>` passes only if it ends with status
#            0 and every module tested logs "N / N tests passed, 0 failed"
#            with N >= 1;
#   formats  the project compiled as JSON, YAML and ZUNA manifests, each
#            loaded in one lab as its own logic: `compile` must answer with
#            the logic it made;
#   guide    the examples of a Markdown document: each ```mirel block is a
#            source file, grouped into projects by its `mirel <Module>`
#            header line (blocks of one module in document order, so their
#            test comments pair across them), and each project must pass
#            labtest as above; each ```mirel-refused block is a module of
#            its own that `mirel compile` must refuse, its log holding the
#            text of every `// refused: ` line of the block; each
#            ```mirel-lab-refused block is a module of its own that `mirel
#            compile` must accept and the lab must refuse to load, its
#            `compile` answer holding the text of every `// refused: ` line;
#            each ```mirel-failing block is a module of its own whose
#            labtest must end with status 1, its log holding the text of
#            every `// fails: ` line;
#            a ```vornel-run block is what `vornel run` prints for the
#            formula of its `>>  ` lines, and a ```vornel-start block a
#            session at the prompt (`>>> ` and the command, then its
#            answer), whose commands fed to `vornel start` on standard input
#            must give its answers on standard error and the banner alone on
#            standard output. Both run in a fresh lab, in a folder that holds
#            the manifests of the guide's modules. Each line the lab prints
#            must be the shown one exactly, the blanks at its end too; a
#            `…` in the shown line stands for any text (random addresses
#            and ids, long hex).
#
#   scripts/tests/mirel_example.sh labtest|formats|guide <mirel> <vornel> <example folder|document>
set -euo pipefail
if (( $# != 4 )); then
  echo "usage: $0 labtest|formats|guide <mirel> <vornel> <example folder|document>" >&2
  exit 2
fi
check=$1 mirel=$2 vornel=$3 example=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [[ $check != guide ]]; then
  cp -R "$example"/. "$scratch/project"
fi

# labtest [project folder]: the copied example by default.
labtest() {
  local project=${1:-$scratch/project}
  rm -rf "$scratch/tmp"
  mkdir "$scratch/tmp"

  # The exit status and the log's summary lines must both say pass.
  local status=0 modules passed
  log=$(cd "$project" && TMPDIR="$scratch/tmp" LOG_FILTER=info "$mirel" labtest -l "$vornel" 2>&1) || status=$?
  printf '%s\n' "$log"
  if (( status != 0 )); then
    echo "FAIL: mirel labtest ended with status $status" >&2
    return 1
  fi

  modules=$(grep -c 'Testing module: ' <<<"$log" || true)
  passed=$(grep -cE '\] ([1-9][0-9]*) / \1 tests passed, 0 failed$' <<<"$log" || true)
  if (( modules == 0 )); then
    echo "FAIL: no module was tested" >&2
    return 1
  fi
  if (( passed != modules )); then
    echo "FAIL: $passed of $modules modules passed all of at least one test" >&2
    return 1
  fi
  if [[ -n $(ls -A "$scratch/tmp") ]]; then
    echo "FAIL: the runner left its temporary folder behind" >&2
    return 1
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

# The texts of the `// WORD: ` lines of a project's sources, one a line
# (WORD is refused unless given).
refusals() {
  sed -nE "s|^[[:space:]]*// ${2:-refused}: (.*)\$|\\1|p" "$1"/*.mirel
}

# Whether the log holds every wanted text, one a line; names those it lacks.
says_all() {
  local log=$1 wants=$2 want missing=0
  if [[ -z $wants ]]; then
    echo "FAIL: the block names no text its log must hold" >&2
    return 1
  fi
  while IFS= read -r want; do
    [[ -n $want ]] || continue
    if ! grep -qF -- "$want" <<<"$log"; then
      echo "FAIL: the log does not say: $want" >&2
      missing=1
    fi
  done <<<"$wants"
  return $missing
}

# The n-th fenced block of the document, in order, as blocks/NNN.mirel,
# blocks/NNN.refused, blocks/NNN.lab-refused, blocks/NNN.failing,
# blocks/NNN.vornel-run or blocks/NNN.vornel-start.
extract() {
  mkdir "$scratch/blocks"
  awk -v out="$scratch/blocks" '
    /^```(mirel(-refused|-lab-refused|-failing)?|vornel-run|vornel-start)[[:space:]]*$/ && !open {
      n++; open = 1
      kind = $0
      sub(/^```(mirel-)?/, "", kind)
      sub(/[[:space:]]*$/, "", kind)
      file = sprintf("%s/%03d.%s", out, n, kind)
      next
    }
    /^```/ && open { open = 0; close(file); next }
    open { print > file }
  ' "$example"
}

guide() {
  extract
  local block kind name project failed=0 modules=()
  for block in "$scratch/blocks"/*; do
    [[ $block != *.vornel-* ]] || continue
    name=$(sed -nE '1s/^mirel[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*$/\1/p' "$block")
    if [[ -z $name ]]; then
      echo "FAIL: block $(basename "$block") does not begin with a 'mirel <Module>' line" >&2
      exit 1
    fi
    kind=${block##*.}
    project=$scratch/modules/$name
    if [[ $kind != mirel ]]; then
      project=$scratch/$kind/$(basename "$block" ".$kind")
    fi
    if [[ ! -d $project ]]; then
      mkdir -p "$project"
      (cd "$project" && "$mirel" vusk init "$name" >/dev/null)
      [[ $kind != mirel ]] || modules+=("$name")
    fi
    cp "$block" "$project/$(basename "$block" ".$kind").mirel"
  done
  if (( ${#modules[@]} == 0 )); then
    echo "FAIL: $example holds no mirel block" >&2
    exit 1
  fi

  for name in "${modules[@]}"; do
    echo "== module $name"
    labtest "$scratch/modules/$name" || failed=1
  done

  local compiled status
  for project in "$scratch"/refused/*; do
    [[ -d $project ]] || continue
    echo "== refused block $(basename "$project")"
    status=0
    compiled=$(cd "$project" && "$mirel" compile 2>&1) || status=$?
    printf '%s\n' "$compiled"
    if (( status != 1 )); then
      echo "FAIL: mirel compile ended with status $status, not 1" >&2
      failed=1
    fi
    says_all "$compiled" "$(refusals "$project")" || failed=1
  done

  # A block the lab refuses compiles, then its manifest is loaded in a
  # fresh lab, which must answer without the logic.
  local loaded manifest
  for project in "$scratch"/lab-refused/*; do
    [[ -d $project ]] || continue
    echo "== lab-refused block $(basename "$project")"
    name=$(sed -nE 's/^name = "(.*)"/\1/p' "$project/mirel.vusk")
    manifest=$project/$(sed -nE 's/^output = "(.*)"/\1/p' "$project/mirel.vusk").yaml
    status=0
    compiled=$(cd "$project" && "$mirel" compile 2>&1) || status=$?
    printf '%s\n' "$compiled"
    if (( status != 0 )) || [[ ! -f $manifest ]]; then
      echo "FAIL: mirel compile ended with status $status, not 0 with $manifest written" >&2
      failed=1
      continue
    fi
    rm -rf "$scratch/lab"
    "$vornel" init -e "$scratch/lab" >/dev/null
    printf 'compile %s from manifest("%s")\nexit\n' "$name" "$manifest" >"$project/load.formula"
    loaded=$("$vornel" run "$project/load.formula" -e "$scratch/lab" 2>&1) || true
    printf '%s\n' "$loaded"
    if grep -q "^logic '$name' \[" <<<"$loaded"; then
      echo "FAIL: the lab loaded the logic" >&2
      failed=1
    fi
    says_all "$loaded" "$(refusals "$project")" || failed=1
  done

  # A block whose tests fail: labtest ends with 1 and says why.
  for project in "$scratch"/failing/*; do
    [[ -d $project ]] || continue
    echo "== failing block $(basename "$project")"
    rm -rf "$scratch/tmp"
    mkdir "$scratch/tmp"
    status=0
    loaded=$(cd "$project" && TMPDIR="$scratch/tmp" LOG_FILTER=info "$mirel" labtest -l "$vornel" 2>&1) || status=$?
    printf '%s\n' "$loaded"
    if (( status != 1 )); then
      echo "FAIL: mirel labtest ended with status $status, not 1" >&2
      failed=1
    fi
    says_all "$loaded" "$(refusals "$project" fails)" || failed=1
  done

  sessions "${modules[@]}" || failed=1
  return $failed
}

# Whether a printed line is the shown one character for character, the
# blanks at its end too (a transcript saved from the guide must diff clean),
# where `…` stands for any text.
line_matches() {
  local got=$1 rest=$2 pattern= piece
  while [[ $rest == *…* ]]; do
    piece=${rest%%…*}
    pattern+=$(printf '%q' "$piece")'*'
    rest=${rest#*…}
  done
  [[ -z $rest ]] || pattern+=$(printf '%q' "$rest")
  [[ -n $pattern ]] || pattern="''"
  eval "[[ \$got == $pattern ]]"
}

# Whether the printed text is, line by line, the shown text; names the first
# line that differs.
prints_as_shown() {
  local got=$1 shown=$2 n=0 got_line shown_line
  local -a got_lines shown_lines
  mapfile -t got_lines <<<"$got"
  mapfile -t shown_lines <<<"$shown"
  while (( n < ${#got_lines[@]} || n < ${#shown_lines[@]} )); do
    if (( n >= ${#got_lines[@]} )); then
      echo "FAIL: the lab printed nothing for line $((n + 1)): ${shown_lines[n]}" >&2
      return 1
    fi
    if (( n >= ${#shown_lines[@]} )); then
      echo "FAIL: the lab printed more than shown, from line $((n + 1)): ${got_lines[n]}" >&2
      return 1
    fi
    if ! line_matches "${got_lines[n]}" "${shown_lines[n]}"; then
      echo "FAIL: line $((n + 1)) shows: ${shown_lines[n]}" >&2
      echo "      the lab printed: ${got_lines[n]}" >&2
      got_line=${got_lines[n]} shown_line=${shown_lines[n]}
      if line_matches "${got_line%"${got_line##*[![:space:]]}"}" "${shown_line%"${shown_line##*[![:space:]]}"}"; then
        echo "      (they differ only in the blanks at the end of the line)" >&2
      fi
      return 1
    fi
    n=$((n + 1))
  done
}

# The lab sessions shown: each in a fresh lab, beside every module's manifest.
sessions() {
  local name block folder shown got banner status failed=0
  local closing=$'\r'$(printf '=%.0s' {1..54})$'\nClosing Vornel REPL'
  mkdir -p "$scratch/manifests"
  for name in "$@"; do
    if ! (cd "$scratch/modules/$name" && "$mirel" compile >/dev/null 2>&1); then
      echo "FAIL: module $name does not compile to its manifest" >&2
      return 1
    fi
    cp "$scratch/modules/$name"/*.yaml "$scratch/manifests/"
  done
  for block in "$scratch/blocks"/*.vornel-*; do
    [[ -f $block ]] || continue
    echo "== lab session $(basename "$block")"
    folder=$scratch/sessions/$(basename "$block")
    mkdir -p "$folder"
    cp "$scratch/manifests"/* "$folder/" 2>/dev/null || true
    "$vornel" init -e "$folder/lab" >/dev/null
    status=0
    if [[ $block == *.vornel-run ]]; then
      sed -nE 's/^>>  //p' "$block" >"$folder/steps.formula"
      shown=$(cat "$block")
      got=$(cd "$folder" && "$vornel" run steps.formula -e lab 2>"$folder/errors") || status=$?
      if [[ -s $folder/errors ]]; then
        echo "FAIL: vornel run wrote on standard error:" >&2
        cat "$folder/errors" >&2
        failed=1
      fi
    else
      sed -nE 's/^>>> //p' "$block" >"$folder/steps.formula"
      shown=$(grep -v '^>>> ' "$block" || true)
      banner=$(cd "$folder" && "$vornel" start -e lab <steps.formula 2>"$folder/answers") || status=$?
      got=$(cat "$folder/answers")
      if [[ $got != *"$closing" ]]; then
        echo "FAIL: standard error does not end with the closing message" >&2
        failed=1
      fi
      got=${got%"$closing"}
      got=${got%$'\n'}
      # The banner ends with its rule: an answer would come after it.
      if [[ $banner != *"Starting REPL"* || ${banner##*$'\n'} != $(printf '=%.0s' {1..54}) ]]; then
        echo "FAIL: standard output holds more than the banner:" >&2
        printf '%s\n' "$banner" >&2
        failed=1
      fi
    fi
    printf '%s\n' "$got"
    if (( status != 0 )); then
      echo "FAIL: the lab ended with status $status" >&2
      failed=1
    fi
    prints_as_shown "$got" "$shown" || failed=1
  done
  return $failed
}

case $check in
  labtest) labtest ;;
  formats) formats ;;
  guide) guide ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac

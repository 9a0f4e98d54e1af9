#!/usr/bin/env bash
# Prints what `mirel compile --debug` prints for one source file, compiled as
# the only file of a project made for it in a scratch folder: `mirel vusk
# init` writes the project file for the module the source's header names.
#
#   codegen/tests/debug_listing.sh <mirel> <source.mirel>
set -euo pipefail
if (( $# != 2 )); then
  echo "usage: $0 <mirel> <source.mirel>" >&2
  exit 2
fi
mirel=$1 source=$2
# The project is compiled from inside its folder: a relative path to the
# program would no longer hold there.
if [[ $mirel == */* ]]; then mirel=$(cd "$(dirname "$mirel")" && pwd)/$(basename "$mirel"); fi

module=$(sed -nE '1s/^mirel[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\1/p' "$source")
if [[ -z $module ]]; then
  echo "$source: the first line names no module (mirel <Name>)" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$source" "$scratch/"
cd "$scratch"
"$mirel" vusk init "$module" >/dev/null
"$mirel" compile --debug

#!/usr/bin/env bash
# The main job: shows what the toolchain does today.
set -euo pipefail
BUILD=${1:-build}
echo "Toolchain built in $BUILD."

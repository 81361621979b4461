#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine: bench.sh [library|data|events|map] [name filter]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/build.sh" x86_64
. "$here/env.sh"
suite=${1:-library}
exe="${VD_BUILD_DIR:-$VD_ROOT/build}/x86_64/bench/${suite}_bench.exe"
[ -f "$exe" ] || { echo "no benchmarks for '$suite' yet"; exit 1; }
"$here/wine-run.sh" "$exe" ${2:+"$2"}

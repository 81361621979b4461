#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine: bench.sh [library|data|events|map|display|graphics]
# [name filter]. The graphics benchmarks draw in a window: without a display they run under a
# private virtual display (tools/test-env.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh" bench x86_64
"$here/build.sh" x86_64
. "$here/env.sh"
suite=${1:-library}
b="${VD_BUILD_DIR:-$VD_ROOT/build}/x86_64"
grep -q "^build ${suite}_bench:" "$b/build.ninja" || { echo "no benchmarks for '$suite' yet"; exit 1; }
cmake --build "$b" --target "${suite}_bench"
exe="$b/bench/${suite}_bench.exe"
if [ "$suite" = graphics ] && [ -z "${DISPLAY:-}" ]; then
  exec "$here/test-env.sh" "$here/wine-run.sh" "$exe" ${2:+"$2"}
fi
"$here/wine-run.sh" "$exe" ${2:+"$2"}

#!/usr/bin/env bash
# Sets the machine up, builds both targets and runs every test under Wine (x86_64 build only:
# this machine cannot run 32-bit programs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh" tests x86_64
# Nothing of the i686 target runs; it only has to build. With cores to spare it builds while the
# x86_64 target builds and its tests run, two jobs at a time at a lower priority (its libraries too,
# when the cache has none: at every core they pushed the load past 30 and a window test's process
# past its time); on a smaller machine it builds first, and the tests have every core.
i686_log=$(mktemp "${TMPDIR:-/tmp}/vd-i686.$$.XXXXXX")
trap 'rm -f "$i686_log"' EXIT
build_i686() {
  CMAKE_BUILD_PARALLEL_LEVEL=2 nice -n 10 "$here/setup.sh" tests i686 &&
    CMAKE_BUILD_PARALLEL_LEVEL=2 nice -n 10 "$here/build.sh" i686
}
i686_pid=""
if [ "$(nproc)" -ge 4 ]; then
  build_i686 >"$i686_log" 2>&1 &
  i686_pid=$!
else
  build_i686
fi
# A failed build still waits for the i686 one, which must not outlive this script.
"$here/build.sh" x86_64 || { status=$?; [ -z "$i686_pid" ] || wait "$i686_pid" || true; exit "$status"; }
b="${VD_BUILD_DIR:-$here/../build}/x86_64"
# The benchmarks only have to build here; nothing the tests run waits for them. With cores to spare
# they build while the tests run, as the i686 target does; on a smaller machine before them.
bench_log=$(mktemp "${TMPDIR:-/tmp}/vd-bench.$$.XXXXXX")
trap 'rm -f "$i686_log" "$bench_log"' EXIT
build_benchmarks() {
  CMAKE_BUILD_PARALLEL_LEVEL=2 nice -n 10 "$here/setup.sh" bench x86_64 &&
    CMAKE_BUILD_PARALLEL_LEVEL=2 nice -n 10 cmake --build "$b" --target benchmarks
}
bench_pid=""
if [ -n "$i686_pid" ]; then
  build_benchmarks >"$bench_log" 2>&1 &
  bench_pid=$!
else
  build_benchmarks || { status=$?; echo "run-tests: the benchmarks did not build" >&2; exit "$status"; }
fi
cd "$b"
# Direct3D tests must not outnumber the cores.
tests_status=0
"$here/test-env.sh" ctest --output-on-failure -j "$(nproc)" "$@" || tests_status=$?
# A build that ran beside the tests: its status, with the end of its log when it failed.
wait_beside() { # pid, log, what failed
  local status=0
  [ -z "$1" ] && return 0
  wait "$1" || status=$?
  if [ "$status" != 0 ]; then
    tail -n 60 "$2"
    echo "run-tests: $3 (exit status $status)" >&2
  fi
  return "$status"
}
bench_status=0
wait_beside "$bench_pid" "$bench_log" "the benchmarks did not build" || bench_status=$?
i686_status=0
wait_beside "$i686_pid" "$i686_log" "the i686 build failed" || i686_status=$?
[ "$tests_status" = 0 ] && [ "$i686_status" = 0 ] && [ "$bench_status" = 0 ]

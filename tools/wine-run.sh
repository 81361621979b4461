#!/usr/bin/env bash
# Runs one Windows program under Wine (ctest's emulator) and prints its output; see vd_wine_run.
# Wine that does not start the program at all (no word of output; seen now and then among a test
# run's many starts on a busy machine) gets a second start; a program that cannot start fails twice.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
vd_wine_prefix
out=$(mktemp "${TMPDIR:-/tmp}/vd-wine.$$.XXXXXX")
for attempt in 1 2; do
  vd_wine_run "$out" "$@"
  rc=$?
  [ "$rc" != 0 ] && [ ! -s "$out" ] && [ "$rc" != 124 ] && [ "$attempt" = 1 ] || break
  echo "wine-run: $1 starts once more" >&2
  sleep 1
done
cat "$out"
rm -f "$out"
exit $rc

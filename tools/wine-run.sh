#!/usr/bin/env bash
# Runs one Windows program under Wine (ctest's emulator). Wine's helper processes inherit and hold
# the caller's output pipe, so the program's output goes through a file. A crash counts as a failure
# even when Wine reports exit status 0.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
vd_wine_prefix
out=$(mktemp "${TMPDIR:-/tmp}/vd-wine.XXXXXX")
"$VD_WINE" "$@" >"$out" 2>&1 </dev/null
rc=$?
# Under heavy load Wine now and then fails to start a program at all: it ends at once, having
# printed nothing. Such a run is tried once more; a program that ran always prints something.
if [ "$rc" != 0 ] && [ ! -s "$out" ]; then
  echo "wine-run: the program did not start; trying once more" >&2
  "$VD_WINE" "$@" >"$out" 2>&1 </dev/null
  rc=$?
fi
cat "$out"
if grep -q 'wine: Unhandled' "$out"; then
  echo "wine-run: the program crashed" >&2
  [ "$rc" = 0 ] && rc=1
fi
rm -f "$out"
exit $rc

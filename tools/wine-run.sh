#!/usr/bin/env bash
# Runs one Windows program under Wine (ctest's emulator). Wine's helper processes inherit and hold
# the caller's output pipe, so the program's output goes through a file. A crash counts as a failure
# even when Wine reports exit status 0.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
vd_wine_prefix
out=$(mktemp "${TMPDIR:-/tmp}/vd-wine.XXXXXX")
"$VD_WINE" "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
if grep -q 'wine: Unhandled' "$out"; then
  echo "wine-run: the program crashed" >&2
  [ "$rc" = 0 ] && rc=1
fi
rm -f "$out"
exit $rc

#!/usr/bin/env bash
# Runs one Windows program under Wine (ctest's emulator) and prints its output; see vd_wine_run.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
vd_wine_prefix
out=$(mktemp "${TMPDIR:-/tmp}/vd-wine.$$.XXXXXX")
vd_wine_run "$out" "$@"
rc=$?
cat "$out"
rm -f "$out"
exit $rc

#!/usr/bin/env bash
# Writes the Live2D shader packs afresh and compares them with the committed source:
#   packs-current.sh SHADER_PACK_EXE COMMITTED_CPP
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-env.sh"
vd_wine_prefix
out=$(mktemp "${TMPDIR:-/tmp}/vd-packs.$$.XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/vd-packs-log.$$.XXXXXX")
trap 'rm -f "$out" "$log"' EXIT
vd_wine_run "$log" "$1" "Z:$out" || { cat "$log"; echo "the pack writer failed"; exit 1; }
if cmp -s "$out" "$2"; then
  echo "1 passed, 0 failed"
else
  echo "the committed packs differ from what tools/shader-pack writes: run it and commit its output"
  exit 1
fi

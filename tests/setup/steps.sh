#!/usr/bin/env bash
# The set-up's step runner starts a step once the steps it needs have finished, runs steps that do
# not need each other at the same time, shows a failed step's log and runs nothing that needs it,
# and prints the time of every step.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/setup-steps.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vd-setup-steps.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() { # description, condition...
  local what=$1; shift
  "$@" || { echo "FAIL: $what"; failures=$((failures + 1)); }
}

# A step leaves a mark when it ends; one that needs another checks that mark first.
finish() { touch "$work/$1.done"; }
finish_after() { # own name, the steps it needs
  local s
  for s in "${@:2}"; do [ -e "$work/$s.done" ] || exit 7; done
  finish "$1"
}
# Two steps that each wait for the other to have started can only both end when they overlap (the
# wait is bounded so that steps run one after another fail instead of hanging).
meet() { # own name, the other's name
  touch "$work/$1.started"
  for _ in $(seq 600); do [ -e "$work/$2.started" ] && { finish "$1"; return 0; }; sleep 0.1; done
  exit 9
}
fail_loudly() { echo "the build of $1 stopped here"; exit 3; }

step_add ogg "$work/logs/ogg.log" "" finish ogg
step_add vorbis "$work/logs/vorbis.log" "ogg" finish_after vorbis ogg
step_add opus "$work/logs/opus.log" "" finish opus
step_add opusfile "$work/logs/opusfile.log" "ogg opus" finish_after opusfile ogg opus
step_add png "$work/logs/png.log" "" meet png jpeg
step_add jpeg "$work/logs/jpeg.log" "" meet jpeg png
step_add broken "$work/logs/broken.log" "" fail_loudly broken
step_add after-broken "$work/logs/after-broken.log" "opus broken" finish after-broken
step_add after-that "$work/logs/after-that.log" "after-broken" finish after-that
step_add cached-before "$work/logs/cached.log" "built-in-an-earlier-run ogg" finish_after cached-before ogg

steps_run >"$work/out" 2>"$work/err"; rc=$?
check "a failed step fails the run (status $rc)" [ "$rc" != 0 ]
for s in ogg vorbis opus opusfile; do
  check "$s ran after the steps it needs" [ -e "$work/$s.done" ]
done
check "independent steps run at the same time" [ -e "$work/png.done" -a -e "$work/jpeg.done" ]
check "a needed step never added counts as finished" [ -e "$work/cached-before.done" ]
check "the failed step's log is shown" grep -q "the build of broken stopped here" "$work/err"
check "the failed step is named with its log" grep -qF "FAILED: broken (exit status 3; full log: $work/logs/broken.log)" "$work/err"
check "a step needing a failed one does not run" [ ! -e "$work/after-broken.done" ]
check "nor one needing that" [ ! -e "$work/after-that.done" ]
check "the steps not run are named" grep -q "not run: after-that" "$work/err"

steps_times >"$work/times"
row() { grep -qE "^\[setup\] +$1 +$2\$" "$work/times"; }
for s in ogg vorbis opus opusfile png jpeg cached-before; do
  check "the time of $s is printed" row "$s" "[0-9]+\.[0-9] s"
done
check "the failed step's time is marked" row broken "[0-9]+\.[0-9] s  FAILED"
check "a step not run says so" row after-broken "not run"

[ "$failures" = 0 ] && echo "set-up steps: all checks passed"
[ "$failures" = 0 ]

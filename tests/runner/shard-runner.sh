#!/usr/bin/env bash
# The shard runner names the case a test program died or hung in and still runs the others.
#   shard-runner.sh PROBE_EXE
set -u
probe=$1
runner="$(dirname "${BASH_SOURCE[0]}")/../../tools/run-gtest-shard.sh"
failures=0
check() { # description, condition...
  local what=$1; shift
  "$@" || { echo "FAIL: $what"; failures=$((failures + 1)); }
}
has() { grep -qF -- "$1" <<<"$out"; }
ran() { grep -qE "^\[ +(OK|FAILED) +\] $1" <<<"$(tr -d '\r' <<<"$out")"; }

# The hanging case sleeps until the runner's limit stops it, most of this check's time: it runs
# beside the others and is read at the end. The limit covers the Wine start too, which takes
# seconds on a busy machine (a limit that ran out before the case began would see no case to
# name): the probe leaves a mark as the case begins, and a run without the mark proves nothing
# and runs again under a longer limit.
hang_out=$(mktemp "${TMPDIR:-/tmp}/vd-probe-hang.$$.XXXXXX")
hang_mark=$(mktemp -u "${TMPDIR:-/tmp}/vd-probe-mark.$$.XXXXXX")
hang_limit="${TMPDIR:-/tmp}/vd-probe-limit.$$"
trap 'rm -f "$hang_out" "$hang_mark" "$hang_limit"' EXIT
(for limit in 12 30; do
   echo "$limit s" >"$hang_limit"
   VD_PROBE_HANG=1 VD_PROBE_HANG_MARK="Z:${hang_mark//\//\\}" VD_RUN_TIMEOUT=$limit \
     VD_GTEST_FILTER='Probe.Hangs*' bash "$runner" "$probe" 1 1 >"$hang_out" 2>&1
   rc=$?
   [ -e "$hang_mark" ] && break
 done
 echo "$limit s, $SECONDS s in all" >"$hang_limit"
 exit "$rc") &
hang_pid=$!

out=$(bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "a crash fails the shard (status $rc)" [ "$rc" != 0 ]
check "the crashing case is named" has "died in case Probe.CrashesTheProcess"
check "the case after the crash still runs" ran Probe.PassesAfterTheCrash
check "a plain failure after the crash is still reported" ran "Probe.FailsPlainly"

out=$(VD_PROBE_NO_CRASH=1 VD_GTEST_FILTER='Probe.Passes*' bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "passing cases pass the shard (status $rc)" [ "$rc" = 0 ]

# Two shards split the cases between them and together run each once.
out=$(VD_PROBE_NO_CRASH=1 bash "$runner" "$probe" 1 2 2>&1; VD_PROBE_NO_CRASH=1 bash "$runner" "$probe" 2 2 2>&1)
check "two shards run each case once" [ "$(tr -d '\r' <<<"$out" | grep -cE '^\[ +(OK|FAILED) +\] Probe\.[A-Za-z]+ \(')" = 5 ]

# The window cases and the rest run in shards of their own, each case once between them. A
# developer's filter runs in the rest's shards alone, or in the window shards of a program that
# has nothing else.
count_ran() { tr -d '\r' <<<"$out" | grep -cE '^\[ +(OK|FAILED) +\] Probe\.[A-Za-z]+ \('; }
out=$(VD_PROBE_NO_CRASH=1 VD_GTEST_GROUP='Probe.Passes*' VD_GTEST_GROUP_KIND=window bash "$runner" "$probe" 1 1 2>&1
      VD_PROBE_NO_CRASH=1 VD_GTEST_GROUP='-Probe.Passes*' VD_GTEST_GROUP_KIND=rest bash "$runner" "$probe" 1 1 2>&1)
check "the window shard and the rest run each case once ($(count_ran) ran)" [ "$(count_ran)" = 5 ]
check "the window shard runs its group" ran Probe.PassesBeforeTheCrash
check "the rest runs the others" ran Probe.FailsPlainly
out=$(VD_GTEST_FILTER='Probe.Passes*' VD_GTEST_GROUP='Probe.Passes*' VD_GTEST_GROUP_KIND=window \
      bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "a window shard leaves a developer's filter to the rest (status $rc, $(count_ran) ran)" \
  [ "$rc" = 0 -a "$(count_ran)" = 0 ]
out=$(VD_GTEST_FILTER='Probe.PassesAfter*' VD_GTEST_GROUP='Probe.*' VD_GTEST_GROUP_KIND=window-only \
      bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "a program of window cases alone runs the developer's filter ($(count_ran) ran)" \
  [ "$rc" = 0 -a "$(count_ran)" = 1 ]

# A window shard takes a contiguous run of its group's cases (googletest alone deals them out in
# turn), and still names the case the program died in and runs the others.
out=$(VD_PROBE_NO_CRASH=1 VD_GTEST_GROUP='Probe.*' VD_GTEST_GROUP_KIND=window-only bash "$runner" "$probe" 1 2 2>&1)
first_two() { [ "$(count_ran)" = 2 ] && ran Probe.PassesBeforeTheCrash && ran Probe.CrashesTheProcess; }
check "the first of two window shards runs the first two cases ($(count_ran) ran)" first_two
out=$(VD_PROBE_NO_CRASH=1 VD_GTEST_GROUP='Probe.*' VD_GTEST_GROUP_KIND=window-only bash "$runner" "$probe" 2 2 2>&1)
last_three() { [ "$(count_ran)" = 3 ] && ran Probe.PassesAfterTheCrash && ran Probe.HangsWhenAsked; }
check "the second runs the other three ($(count_ran) ran)" last_three
out=$(VD_GTEST_GROUP='Probe.*' VD_GTEST_GROUP_KIND=window-only bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "a crash in a window shard fails it (status $rc)" [ "$rc" != 0 ]
check "the window shard names the crashing case" has "died in case Probe.CrashesTheProcess"
check "the window shard's case after the crash still runs" ran Probe.PassesAfterTheCrash

# Wine's server kills (SIGKILL) a program slow to go after its last thread ended; under a time
# limit that status is the program's own end, not the limit's.
out=$(. "$(dirname "$runner")/wine-env.sh"
      VD_WINE=bash VD_RUN_TIMEOUT=60
      vd_wine_run /dev/null -c 'kill -9 $$' 2>&1; echo "status $?"); rc=$?
check "a program killed while it exits is not reported as stopped by the limit ($out)" \
  [ "$(tail -1 <<<"$out")" = "status 137" ]

wait "$hang_pid"; rc=$?
out=$(cat "$hang_out")
check "the hanging case began within the limit ($(cat "$hang_limit"))" [ -e "$hang_mark" ]
check "a hang fails the shard (status $rc)" [ "$rc" != 0 ]
check "the hanging case is named" has "in case Probe.HangsWhenAsked"

echo "the hanging case was stopped under a limit of $(cat "$hang_limit")"
[ "$failures" = 0 ] && echo "shard runner: all checks passed"
[ "$failures" = 0 ]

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

out=$(bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "a crash fails the shard (status $rc)" [ "$rc" != 0 ]
check "the crashing case is named" has "died in case Probe.CrashesTheProcess"
check "the case after the crash still runs" ran Probe.PassesAfterTheCrash
check "a plain failure after the crash is still reported" ran "Probe.FailsPlainly"

out=$(VD_PROBE_HANG=1 VD_RUN_TIMEOUT=5 VD_GTEST_FILTER='Probe.Hangs*' bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "a hang fails the shard (status $rc)" [ "$rc" != 0 ]
check "the hanging case is named" has "in case Probe.HangsWhenAsked"

out=$(VD_PROBE_NO_CRASH=1 VD_GTEST_FILTER='Probe.Passes*' bash "$runner" "$probe" 1 1 2>&1); rc=$?
check "passing cases pass the shard (status $rc)" [ "$rc" = 0 ]

# Two shards split the cases between them and together run each once.
out=$(VD_PROBE_NO_CRASH=1 bash "$runner" "$probe" 1 2 2>&1; VD_PROBE_NO_CRASH=1 bash "$runner" "$probe" 2 2 2>&1)
check "two shards run each case once" [ "$(tr -d '\r' <<<"$out" | grep -cE '^\[ +(OK|FAILED) +\] Probe\.[A-Za-z]+ \(')" = 5 ]

[ "$failures" = 0 ] && echo "shard runner: all checks passed"
[ "$failures" = 0 ]

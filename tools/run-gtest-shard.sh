#!/usr/bin/env bash
# Runs one shard of a GoogleTest program under Wine, all its cases in one process:
#   run-gtest-shard.sh PROGRAM INDEX COUNT        (INDEX counts from 1)
# When the process dies inside a case, that case is named and the shard runs again without it,
# so one crash hides no other result; a case that hangs is named too. VD_GTEST_FILTER (a
# GoogleTest filter) narrows the cases for a developer's run, e.g.
#   VD_GTEST_FILTER='LibraryWindow.*' ctest -R library_tests
set -u
# The window cases share a Wine session's window class, activation, screen-saver setting and
# clipboard, and so hold a turn in it: each of their shards gets a session of its own (display,
# sound server, Wine prefix and server), and the shards run side by side.
# A shard only counts work: on a busy machine the tests that play sound or frames in real time
# beside it are served first (a window shard's display and Wine session with it). Once: the window
# shard's run inside its session comes through here again.
[ -n "${VD_SHARD_SESSION:-}" ] || renice -n 5 -p $$ >/dev/null 2>&1 || true
case ${VD_GTEST_GROUP_KIND:-} in
  window*)
    if [ -n "${VD_TESTENV_TEMPLATE:-}" ] && [ -z "${VD_SHARD_SESSION:-}" ]; then
      VD_SHARD_SESSION=1 exec bash "$(dirname "${BASH_SOURCE[0]}")/test-env.sh" bash "${BASH_SOURCE[0]}" "$@"
    fi ;;
esac
exe=$1 index=$2 count=$3
shard="$(basename "$exe" .exe) shard $index of $count"
export GTEST_TOTAL_SHARDS=$count GTEST_SHARD_INDEX=$((index - 1))
export VD_RUN_TIMEOUT=${VD_RUN_TIMEOUT:-420}
out=$(mktemp "${TMPDIR:-/tmp}/vd-gtest.$$.XXXXXX")
trap 'rm -f "$out"' EXIT
# The ctest shards of a program split its cases into two groups by VD_GTEST_GROUP (a filter):
# the window cases (VD_GTEST_GROUP_KIND window, or window-only in a program of nothing else) and
# the rest. A developer's filter picks from all cases: they then run in the shards of the rest,
# and the window shards have nothing to do.
filter=${VD_GTEST_GROUP:-*}
if [ -n "${VD_GTEST_FILTER:-}" ]; then
  if [ "${VD_GTEST_GROUP_KIND:-}" = window ]; then
    echo "$shard: VD_GTEST_FILTER picks the cases; they run in the program's other shards"
    exit 0
  fi
  filter=$VD_GTEST_FILTER
fi
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
vd_wine_prefix
# No window manager runs on a shard's own display, and Wine waits about 2 s at each window's end
# for one to withdraw it: a shard's session has Wine manage its windows itself. The window cases
# check what the program sees; the end-to-end tests, which read the X windows' sizes and pixels,
# keep the managed windows a player has.
if [ "${VD_SHARD_SESSION:-}" = 1 ]; then
  "$VD_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
fi
# A window shard takes a contiguous run of its group's cases, in the program's order, where
# googletest would deal them out one by one: the cases of one fixture then meet in one process,
# where they can share one library start (tests/library/SharedStart.h).
case ${VD_GTEST_GROUP_KIND:-} in
  window*)
    if vd_wine_run "$out" "$exe" --gtest_list_tests "--gtest_filter=$filter" >/dev/null 2>&1; then
      mapfile -t listed < <(tr -d '\r' <"$out" | awk '
        /^[^ ]/ {suite=$1; next}
        /^  [^ ]/ {print suite $1}')
      n=${#listed[@]}
      first=$(( (index - 1) * n / count )) end=$(( index * n / count ))
      if [ "$first" -ge "$end" ]; then
        echo "$shard: no case of the group falls to this shard"
        exit 0
      fi
      filter=$(IFS=:; echo "${listed[*]:first:end-first}")
      unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
    fi ;;
esac
case $filter in *-*) joiner=":" ;; *) joiner="-" ;; esac

# Whether Wine's own Unix process died of a segmentation fault (status 139) with no Windows
# exception reported: a fault in the program's code is caught by Wine and reported as unhandled,
# so this one lies on the Unix side, where the media framework's GStreamer threads run.
# The C library's own heap checks abort a Unix thread the same way ("free(): invalid pointer",
# then exit status 1): the program's heap is Wine's, which never prints them.
unix_side_fault() { # exit status, output file
  ! grep -q 'wine: Unhandled' "$2" || return 1
  [ "$1" = 139 ] && return 0
  [ "$1" != 0 ] && tr -d '\r' <"$2" |
    grep -qE '^((free|malloc|realloc)\(\)|double free or corruption|corrupted size vs\. prev_size)'
}

# The case the output shows started and never finished.
unfinished_case() {
  awk '{sub(/\r$/, "")} /^\[ RUN      \] /{c=substr($0,14); next} /^\[ +(OK|FAILED|SKIPPED) +\] /{c=""} END{print c}' "$1"
}

# Whether the program died of a fault inside Wine's GStreamer bridge (winegstreamer.dll, which Wine
# loads at its own image base): tearing down a parser that failed on the data it was given, it now
# and then reads freed memory on a busy machine. The fault's address is the one Wine reports.
media_bridge_fault() { # output file
  local address dll base size
  address=$(tr -d '\r' <"$1" | sed -n 's/^.*wine: Unhandled .* at address \([0-9A-Fa-f]\{1,16\}\) .*/\1/p' | tail -1)
  dll=$(find /usr/lib -path '*x86_64-windows/winegstreamer.dll' 2>/dev/null | head -1)
  [ -n "$address" ] && [ -n "$dll" ] || return 1
  read -r base size <<<"$(x86_64-w64-mingw32-objdump -p "$dll" 2>/dev/null |
    awk '/^ImageBase/{b=$2} /^SizeOfImage/{s=$2} END{print b, s}')"
  [ -n "$base" ] && [ -n "$size" ] || return 1
  (( 0x$address >= 0x$base && 0x$address < 0x$base + 0x$size ))
}

lost=""
status=0
exit_crashes=0
bridge_faults=0
not_started=0
for _ in 1 2 3 4 5 6; do
  vd_wine_run "$out" "$exe" --gtest_color=no "--gtest_filter=$filter${lost:+$joiner$lost}"
  rc=$?
  cat "$out"
  if grep -q '^\[==========\] .* ran\.' "$out"; then
    # Wine's media framework (GStreamer threads on the Unix side) can crash the process while it
    # exits, after every case passed (status 139): that shard runs again, twice at the most (it
    # met the crash twice in a row at a load of 15, and passed alone); a third one fails it like
    # any other.
    if [ "$rc" = 139 ] && [ "$exit_crashes" -lt 2 ] && ! grep -q '^\[  FAILED  \]' "$out"; then
      exit_crashes=$((exit_crashes + 1))
      echo "$shard: the process crashed while it exited (status 139) after its cases passed; the shard runs again"
      continue
    fi
    if vd_killed_while_exiting "$rc" && ! grep -q '^\[  FAILED  \]' "$out"; then
      echo "$shard: Wine ended the process while it exited (status 137); its cases had passed"
      rc=0
    fi
    if [ "$rc" != 0 ]; then
      status=1
      grep -q '^\[  FAILED  \]' "$out" || echo "$shard: the program failed after its cases (exit status $rc)"
    fi
    break
  fi
  # Wine that does not start the program at all (no word of output; seen once among a run's many
  # starts on a busy machine) gets a second start; a program that cannot start fails twice.
  if [ "$rc" != 0 ] && [ ! -s "$out" ] && [ "$not_started" = 0 ] && [ "$rc" != 124 ]; then
    not_started=1
    echo "$shard: Wine did not start the program (exit status $rc); it starts once more"
    sleep 1
    continue
  fi
  case_name=$(unfinished_case "$out")
  # Such a fault runs the shard again, twice at the most (one case met it twice in a row at a load
  # of 20); a third one fails the case like any other crash.
  if [ "$bridge_faults" -lt 2 ] && [ -n "$case_name" ] && { media_bridge_fault "$out" || unix_side_fault "$rc" "$out"; }; then
    bridge_faults=$((bridge_faults + 1))
    echo "$shard: the process faulted inside Wine's GStreamer bridge or on its Unix side in case $case_name; the shard runs again"
    continue
  fi
  status=1
  if [ "$rc" = 124 ]; then
    echo "$shard: stopped after ${VD_RUN_TIMEOUT} s in case ${case_name:-<none: before the first case>}"
    break
  fi
  if [ -z "$case_name" ]; then
    echo "$shard: the program ended before its first case (exit status $rc)"
    break
  fi
  echo "$shard: the program died in case $case_name (exit status $rc); the shard's other cases run again without it"
  lost+="${lost:+:}$case_name"
done
[ -z "$lost" ] || echo "$shard: cases the program died in: $lost"
exit $status

#!/usr/bin/env bash
# A fixture game saves, loads its save (the loading list stops at once) and restarts through the
# extended system command; the run after the restart sees the marker, writes a second file and
# quits by itself.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-restart
wait_file() { for _ in $(seq $(( $2 * 10 ))); do [ -e "$1" ] && return 0; nap 0.1; done; return 1; }

d="$work/game"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
python3 "$repo/tools/make-sample-game.py" --out "$d/Data" --restart-fixture >/dev/null
start_game "$d" Test_Of_Main
# The limits only end runs that hang: a busy machine takes its time.
wait_game 120; rc=$?
check "the first run ends by restarting (exit $rc)" [ "$rc" = 0 ]
check "the first run wrote its marker" [ -f "$d/restarted.txt" ]
check "the save was loaded: the value saved is back (1)" [ "$(cat "$d/loaded.txt" 2>/dev/null)" = 1 ]
check "nothing of the loading list ran after the load" [ ! -e "$d/notreached.txt" ]
check "Game.ini is written before the restart" [ -f "$d/Game.ini" ]
check "the run after the restart sees the marker" wait_file "$d/second.txt" 90
check "the marker holds what the first run read (0)" [ "$(cat "$d/restarted.txt" 2>/dev/null)" = 0 ]
check "the second run read the marker (1)" [ "$(cat "$d/second.txt" 2>/dev/null)" = 1 ]
# The second run quits by itself; its window goes.
check "the second run ends by itself" gone "^Sample Quest" 60
e2e_report restart

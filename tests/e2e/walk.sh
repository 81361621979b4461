#!/usr/bin/env bash
# The sample game walked with the keyboard under the virtual display (without its opening): the
# right arrow held down walks the player east onto the field's door; the house's
# arrival check then reports in the error log that the walker's route, the player's place and the
# followers were as expected.
#   walk.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-walk

log_has() { grep -aq -- "$2" "$1" 2>/dev/null; } # file, text
wait_log() { # file, text, seconds
  for _ in $(seq $(( $3 * 10 ))); do log_has "$1" "$2" && return 0; sleep 0.1; done
  return 1
}

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
# The walk starts where the opening ends (its messages are the message check's): a copy of the
# sample whose self check and opening never start.
python3 "$repo/tools/make-sample-game.py" --out "$d/Data" --no-opening >/dev/null
start_game "$d" Test_Of_Main
id=$(game_window 40)
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  sleep 1
  check "nothing was reported at the start" bash -c "[ ! -s '$d/Game_ErrorLog.txt' ]"
  # A key sent to a window that has just taken the focus may be lost: it is held again while the
  # house has not been reached.
  reached=0
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown Right
    if wait_log "$d/Game_ErrorLog.txt" "Map check:" 15; then reached=1; fi
    xdotool keyup Right
    [ "$reached" = 1 ] && break
  done
  check "the player walked onto the door and reached the house" [ "$reached" = 1 ]
  check "the arrival check passed" log_has "$d/Game_ErrorLog.txt" "Map check: all checks passed"
  check "no check failed" bash -c "! grep -aq 'a check failed' '$d/Game_ErrorLog.txt'"
  sleep 0.5
  press "$id" Return
  sleep 0.5
  check "the game still runs" kill -0 "$game_pid"
  close_window "$id"
fi
wait_game 30; rc=$?
check "exit code 0 after closing (got $rc)" [ "$rc" = 0 ]
[ "$failures" = 0 ] || { echo "--- Game_ErrorLog.txt"; cat "$d/Game_ErrorLog.txt" 2>/dev/null; }

e2e_report walk

#!/usr/bin/env bash
# The sample game walked with the keyboard under the virtual display: Enter answers the opening
# (the greeting, the choice and the self check's result, which the self check also writes into
# Notes/self-check.txt), while which the field's walker takes its route; then the right arrow held
# down walks the player east onto the field's door, and the house's arrival check reports in a
# message, and in Notes/map-check.txt, that the walker's route, the player's place and the
# followers were as expected. No error window shows on the way.
#   walk.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-walk

has() { grep -aqF -- "$2" "$1" 2>/dev/null; } # file, text
wait_text() { # file, text, seconds
  for _ in $(seq $(( $3 * 10 ))); do has "$1" "$2" && return 0; nap 0.1; done
  return 1
}

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
start_game "$d" Test_Of_Main
game_window 40
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  check "Enter through the opening shows the field" answer_opening "$id" 60
  check "the self check wrote that all its checks passed" has "$d/Notes/self-check.txt" "セルフチェック：すべて合格"
  check "nothing was reported during the opening" [ ! -e "$d/Game_ErrorLog.txt" ]
  # A key sent to a window that has just taken the focus may be lost: it is held again while the
  # house has not been reached.
  reached=0
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown Right
    if wait_text "$d/Notes/map-check.txt" "Map check:" 15; then reached=1; fi
    xdotool keyup Right
    [ "$reached" = 1 ] && break
  done
  check "the player walked onto the door and reached the house" [ "$reached" = 1 ]
  check "the arrival check passed (got '$(cat "$d/Notes/map-check.txt" 2>/dev/null)')" \
    [ "$(cat "$d/Notes/map-check.txt" 2>/dev/null)" = "Map check: all checks passed" ]
  check "no error window showed" [ ! -e "$d/Game_ErrorLog.txt" ]
  press "$id" Return
  check "the game still runs" kill -0 "$game_pid"
  close_window "$id"
fi
wait_game 30; rc=$?
check "exit code 0 after closing (got $rc)" [ "$rc" = 0 ]
[ "$failures" = 0 ] || { echo "--- Game_ErrorLog.txt"; cat "$d/Game_ErrorLog.txt" 2>/dev/null; }

e2e_report walk

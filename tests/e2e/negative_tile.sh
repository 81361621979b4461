#!/usr/bin/env bash
# A map that holds a negative tile code ends the game with exit code 1, and not without a word:
# the error window shows over the first frame, the error log holds the tile code and where it
# lies, and the game ends once the window is answered.
#   negative_tile.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-negative-tile

d="$work/game"
mkdir -p "$d"; cp "$exe" "$d/Game.exe"
python3 "$e2e_here/negative_tile_fixture.py" "$d/Data" >/dev/null
printf 'Start=0\nSoftModeFlag=1\nWindowModeFlag=1\n' >"$d/Game.ini"
start_game "$d"
game_window 60
check "the game window appears" [ -n "$id" ]
check "the error log names the tile code and its cell ($(head -c 300 "$d/Game_ErrorLog.txt" 2>/dev/null))" \
  error_log_has "$d" "ID -7   Coordinate(Layer 1 X:3 Y:3)" 60
check "the entry ends with its separator" grep -qx -- $'--------------------\r\r' "$d/Game_ErrorLog.txt"
# The box of the error window: the colour (0, 50, 0) at 240 of 255 over the map, from y 192 to 288
# across the screen; its right end, where no text lies, shows it plainly.
box_shows() { # window id
  shoot "$1" "$work/shot.png" 2>/dev/null || return 1
  local p; p=$(convert "$work/shot.png" -format '%[pixel:p{630,280}]' info: 2>/dev/null)
  echo "$p" | awk -F'[(),]' '{ exit !($2 <= 16 && $3 >= 46 && $3 <= 64 && $4 <= 16) }'
}
if [ -n "$id" ]; then
  check "the error window shows over the game ($(convert "$work/shot.png" -format '%[pixel:p{630,280}]' info: 2>/dev/null))" \
    wait_until 30 box_shows "$id"
  # The window waits for a fresh press of the decide key.
  for _ in 1 2 3 4 5; do
    press "$id" Return
    gone "^Sample Quest" 3 && break
  done
fi
wait_game 60; code=$?
check "the game ends with exit code 1 (got $code)" [ "$code" = 1 ]
check "Wine reports no crash" bash -c "! grep -qE 'Unhandled|[Aa]ssert' '$d/wine.out'"
e2e_report negative_tile

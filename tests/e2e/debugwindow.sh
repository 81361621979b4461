#!/usr/bin/env bash
# The window title line and the debug log window of the sample game under the virtual display,
# read from the X server: the title outside and in test play, F8 switching the title, the debug
# window opened by the command line and by F3 beside the game window, and F3 closing it again.
#   debugwindow.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-debugwindow

beside() { # game window id, debug window id: the debug window starts right of the game window
  local gx gw dx dy gy
  read -r gx gy gw _ <<<"$(geometry "$1")"
  read -r dx dy _ _ <<<"$(geometry "$2")"
  [ "$dx" -ge $(( gx + gw )) ] && [ "$dx" -le $(( gx + gw + 40 )) ] || [ "$dx" = $(( 1280 - 200 )) ]
}

normal='^Sample Quest.*( 　　　　 F4:画面変更 / F8:情報変更|          F4:Change Display / F8:Change Info)$'
frame_time='^FPS\[(描画|Screen)[0-9]+=[0-9]+\.[0-9]ms<[0-9]+\.[0-9]ms[|]*[^>]*>/(内部|Inner)[0-9]+\]'
debug='^デバッグウィンドウ$'

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"

# 1. Outside test play: the game's title with the key hints, and no debug window.
start_game "$d"
game_window 40
check "play: the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  check_title "play: the title is the game's with the key hints" "$id" "$normal" 5
  check "play: no debug window" gone "$debug" 1
  close_window "$id"
fi
wait_game 30; rc=$?
check "play: exit code 0 (got $rc)" [ "$rc" = 0 ]

# 2. Test play with the debug window asked for on the command line: the window stands beside the
#    game, the title shows the frame times; F3 closes the window and opens it again, F8 switches
#    the title to the game's.
start_game "$d" Test_Of_Main Use_Debug_Window
game_window 40
check "test play: the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  check_title "test play: the title shows the frame times" "$id" "$frame_time" 10
  dbg=$(find_window "$debug" 10)
  check "test play: the debug window opens at start" [ -n "$dbg" ]
  [ -n "$dbg" ] && check "test play: the debug window stands right of the game window" beside "$id" "$dbg"
  press "$id" F3
  check "test play: F3 closes the debug window" gone "$debug" 5
  press "$id" F3
  dbg=$(find_window "$debug" 5)
  check "test play: F3 opens it again" [ -n "$dbg" ]
  [ -n "$dbg" ] && check "test play: again beside the game window" beside "$id" "$dbg"
  press "$id" F8
  check_title "test play: F8 shows the game's title" "$id" "$normal" 5
  close_window "$id"
fi
wait_game 30; rc=$?
check "test play: exit code 0 (got $rc)" [ "$rc" = 0 ]
check "test play: the debug window is gone after the end" gone "$debug" 5

e2e_report debugwindow

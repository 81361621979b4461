#!/usr/bin/env bash
# Starts Game.exe in crafted folders under the virtual display, answers its message boxes by
# title, and checks exit codes, windows and the files it leaves.
set -u
exe=$1
archive_tool=${2:-}
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e
client_size() { local w h; read -r _ _ w h <<<"$(geometry "$1")"; echo "${w}x$h"; }
ini_has_keys_in_order() {
  local keys; keys=$(tr -d '\r' <"$1" | cut -d= -f1 | tr '\n' ' ')
  [ "$keys" = "Start SoftModeFlag WindowModeFlag SEandBGM FrameSkip Proxy ProxyPort ScreenShotFlag F12_Reset Display_Number Old_DirectX_Use ClipBoard_Use MainText_to_ClipBoard SelectedText_to_ClipBoard_F2 " ]
}
all_lines_crlf() { [ "$(grep -c $'\r$' "$1")" = 14 ] && [ "$(wc -l <"$1")" = 14 ]; }

# 1. No game data: the error box, then an ordinary end that still writes Game.ini.
d="$work/empty"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"
start_game "$d"
check "no data: Error! box appears and is answered" answer_box "Error!"
wait_game 30; rc=$?
check "no data: exit code 0 (got $rc)" [ "$rc" = 0 ]
check "no data: Game.ini written" [ -f "$d/Game.ini" ]
check "no data: Game.ini holds the 14 keys in order" ini_has_keys_in_order "$d/Game.ini"
check "no data: Game.ini lines end in CR LF" all_lines_crlf "$d/Game.ini"

# 2. The sample game: its window with its title and size; closing it ends the program in order.
d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
start_game "$d" Test_Of_Main
# In test play the title turns to the frame rate as soon as frames run: the window is found by its process.
game_window 40
check "sample: window with the game title" [ -n "$id" ]
if [ -n "$id" ]; then
  check "sample: client area 640x480 (got $(client_size "$id"))" [ "$(client_size "$id")" = 640x480 ]
  # In test play the title shows the count of frames drawn in the last whole second: at least
  # ten proves the frames advance, not only that the process is alive.
  watch_error_window "$id" "$d"
  check_title "sample: the title counts ten or more frames a second" "$id" '^FPS\[(描画|Screen)[1-9][0-9]+=' 15
  check "sample: still running after frames" kill -0 "$game_pid"
  close_window "$id"
fi
wait_game 30; rc=$?
check "sample: exit code 0 after closing (got $rc)" [ "$rc" = 0 ]
check "sample: Start=0 written" grep -q $'^Start=0\r$' "$d/Game.ini"
check "sample: Log.txt starts with a byte-order mark" [ "$(head -c3 "$d/Log.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ]
check "sample: Log.txt holds the library start lines" grep -q 'ＶａＤｅｄライブラリの初期化処理終了' "$d/Log.txt"
check "sample: log lines are stamped" grep -qE '^[0-9]+:' "$d/Log.txt"

# 3. A start that never finished: the notice, then software drawing kept in Game.ini.
printf 'Start=1\r\n' >"$d/Game.ini"; rm -f "$d/Log.txt"
start_game "$d"
notice=$(LANG=$LANG printf '%s' "Starting up, initialising")
check "unfinished start: the notice appears and is answered" answer_box "$notice"
id=$(find_window "^Sample Quest.*$" 40)
check "unfinished start: the game window still appears" [ -n "$id" ]
[ -n "$id" ] && close_window "$id"
wait_game 30; rc=$?
check "unfinished start: exit code 0 (got $rc)" [ "$rc" = 0 ]
check "unfinished start: SoftModeFlag=1 kept" grep -q $'^SoftModeFlag=1\r$' "$d/Game.ini"
check "unfinished start: no log outside test play" [ ! -f "$d/Log.txt" ]

# 4. Data that is not an archive, and a data folder whose only archive is not one.
d="$work/notarchive"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; printf 'PK not an archive' >"$d/Data.zirn"
start_game "$d"
check "not an archive: Error! box" answer_box "Error!"
wait_game 30; rc=$?
check "not an archive: exit code 0 (got $rc)" [ "$rc" = 0 ]
d="$work/badinside"; mkdir -p "$d/Data"; cp "$exe" "$d/Game.exe"; printf 'junk' >"$d/Data/Pack.zirn"
start_game "$d"
check "folder with a non-archive: Error! box" answer_box "Error!"
wait_game 30; rc=$?
check "folder with a non-archive: exit code 0 (got $rc)" [ "$rc" = 0 ]

# 5. The sample game packed into Data.zirn instead of the folder.
if [ -n "$archive_tool" ]; then
  d="$work/packed"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"
  (cd "$repo/sample" && "$VD_WINE" "$archive_tool" pack Data "$d/Data.zirn" >"$d/pack.out" 2>&1)
  check "packed: archive written" [ -s "$d/Data.zirn" ]
  start_game "$d" Test_Of_Main
  game_window 40
  check "packed: the game starts from the archive" [ -n "$id" ]
  [ -n "$id" ] && close_window "$id"
  wait_game 30; rc=$?
  check "packed: exit code 0 (got $rc)" [ "$rc" = 0 ]
fi

e2e_report startup

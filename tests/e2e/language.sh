#!/usr/bin/env bash
# The player's own texts follow the game's interface language: the window title and the comment
# that Game.ini carries, for the English sample and for a Japanese-interface copy of it.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-language

play_and_close() { # folder, expected title ending (regular expression), description
  start_game "$1"
  local id; game_window 40
  check "$3: the game window appears" [ -n "$id" ]
  if [ -n "$id" ]; then
    check_title "$3: the title ends with the function keys" "$id" "$2\$" 20
    close_window "$id"
  fi
  wait_game 30
}

d="$work/english"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
play_and_close "$d" "F4:Change Display / F8:Change Info" "English"
check "English: Game.ini carries the English sound comment" \
  grep -q $'^SEandBGM=[0-9]  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\r$' "$d/Game.ini"

d="$work/japanese"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
python3 "$repo/tools/make-sample-game.py" --out "$d/Data" --japanese >/dev/null
play_and_close "$d" "F4:画面変更 / F8:情報変更" "Japanese"
check "Japanese: Game.ini carries the Japanese sound comment" \
  grep -q $'^SEandBGM=[0-9]  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\r$' "$d/Game.ini"

e2e_report language

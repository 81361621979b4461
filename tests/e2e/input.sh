#!/usr/bin/env bash
# Keys typed into the game under the virtual display reach the text box and the key wait: "abc"
# and Return put abc into the name variable, and with x held from before the wait, z is the key the
# wait stores (144). The game writes what it got into text files (input_fixture.py), and starts
# the key wait only once it sees x held. Run with DirectInput and again with its library switched
# off, so the system key state serves the keyboard.
#   input.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-input

# Bright pixels where the sample's text box stands (its position from the system variables' start
# values: 4.7 and 12.5 tiles of 32 pixels); the box draws in white, the letters smoothed.
box_white() { # PNG file
  convert "$1" -crop 240x60+140+390 +repage -colorspace Gray -threshold 60% \
    -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}
# The game runs slower on a loaded machine: each step waits for what it looks for, for 40 s.
box_shows() { # window id, bright pixels more than
  local white="" shot="$work/box.png" least=$2
  rm -f "$shot"
  frame_until "$1" "$shot" 40 "box:$least" eval 'white=$(box_white "$shot"); [ "${white:-0}" -gt "$least" ]' &&
    { echo "$white"; return 0; }
  echo "${white:-none}"; return 1
}

# The game reads its keys once a frame, and a loaded machine draws a few frames a second (three
# seen): a key is held for 0.6 s, under the display's 0.66 s before a held key repeats.
press_held() { # window id, key
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool keydown "$2"; nap 0.6; xdotool keyup "$2"
}

run_checks() { # label
  local label=$1 d="$work/$1"
  mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
  python3 "$e2e_here/input_fixture.py" "$d/Data" >/dev/null
  start_game "$d" Test_Of_Main
  local id; game_window 40
  check "$label: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || return
  local before after
  before=$(box_shows "$id" 0)
  check "$label: the cursor is drawn in the box's colour (got $before bright pixels)" [ "${before:-0}" -gt 0 ] 2>/dev/null
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool type --delay 150 abc
  after=$(box_shows "$id" $(( ${before:-0} + 20 ))); [ -n "${VD_KEEP_E2E:-}" ] && shoot "$id" "$d/typed.png"
  check "$label: the typed text is drawn in the box (bright pixels $before -> $after)" \
    [ "${after:-0}" -gt $(( ${before:-0} + 20 )) ] 2>/dev/null
  press_held "$id" Return
  check "$label: the typed name is abc (got '$(file_text "$d/Notes/name.txt" abc 30)')" \
    [ "$(cat "$d/Notes/name.txt" 2>/dev/null)" = abc ]
  # x goes down before the key wait starts: the game waits for it, then says so in a file.
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool keydown x
  local waiting=0
  file_text "$d/Notes/waiting.txt" "x is held" 60 >/dev/null && waiting=1
  check "$label: the game saw x held before its key wait" [ "$waiting" = 1 ]
  press_held "$id" z
  xdotool keyup x
  check "$label: the key stored is 144 (z) (got '$(file_text "$d/Notes/key.txt" "" 30)')" \
    [ "$(cat "$d/Notes/key.txt" 2>/dev/null)" = 144 ]
  check "$label: no error window showed ($(head -c 300 "$d/Game_ErrorLog.txt" 2>/dev/null))" [ ! -s "$d/Game_ErrorLog.txt" ]
  close_window "$id"
  wait_game 30; local rc=$?
  check "$label: exit code 0 (got $rc)" [ "$rc" = 0 ]
}
log_says() { # label, text
  check "$1: the library log says '$2'" grep -qF "$2" "$work/$1/Log.txt"
}

run_checks directinput
log_says directinput "キーボードデバイスの初期化... 初期化成功"
# Without the DirectInput class the program starts without DirectInput: the keyboard comes from
# the system's key state (the class is registered again afterwards).
class='HKLM\Software\Classes\CLSID\{25E609E4-B259-11CF-BFC7-444553540000}'
"$VD_WINE" reg export "$class" "$work/directinput.reg" /y >/dev/null 2>&1
"$VD_WINE" reg delete "$class" /f >/dev/null 2>&1
run_checks systemkeys
log_says systemkeys "DirectInput を使用しません。"
[ -s "$work/directinput.reg" ] && "$VD_WINE" reg import "$work/directinput.reg" >/dev/null 2>&1
e2e_report input

#!/usr/bin/env bash
# Keys typed into the game under the virtual display reach the text box and the key wait: "abc"
# and Return put abc into the name variable, and with x held from before the wait, z is the key the
# wait stores (144). Run with DirectInput and again with its library switched off, so the system
# key state serves the keyboard.
#   input.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-input

# Bright pixels where the sample's text box stands (its position from the system variables' start
# values: 4.7 and 12.5 tiles of 32 pixels); the box draws in white, the letters smoothed.
box_white() { # window id
  xwd -silent -id "$1" | convert xwd:- -crop 240x60+140+390 +repage -colorspace Gray -threshold 60% \
    -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}

run_checks() { # label
  local label=$1 d="$work/$1"
  mkdir -p "$d"; cp "$exe" "$d/Game.exe"
  python3 "$e2e_here/input_fixture.py" "$d/Data" >/dev/null
  start_game "$d" Test_Of_Main
  local id; id=$(game_window 40)
  check "$label: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || return
  # The start measures the display's blank before the first frame: the box can take a moment.
  local before after
  for _ in $(seq 20); do
    sleep 0.5
    before=$(box_white "$id")
    [ "${before:-0}" -gt 0 ] && break
  done
  xdotool windowfocus --sync "$id" 2>/dev/null
  xdotool type --delay 150 abc; sleep 0.5
  after=$(box_white "$id"); [ -n "${VD_KEEP_E2E:-}" ] && shoot "$id" "$d/typed.png"
  check "$label: the cursor is drawn in the box's colour (got ${before:-none} bright pixels)" [ "${before:-0}" -gt 0 ]
  check "$label: the typed text is drawn in the box (bright pixels ${before:-none} -> ${after:-none})" \
    [ "${after:-0}" -gt $(( ${before:-0} + 20 )) ]
  press "$id" Return
  check "$label: the typed name is abc" error_log_has "$d" "Input: the name is abc" 15
  # The error window that names the result waits for a key; then a second passes before the key
  # wait starts. x is held from before the wait's first look; only z, pressed after, counts.
  press "$id" Return
  sleep 0.2
  xdotool keydown x; sleep 1.5
  press "$id" z
  xdotool keyup x
  check "$label: the key stored is 144 (z)" error_log_has "$d" "Input: the key is 144" 15
  [ -s "$d/Game_ErrorLog.txt" ] && sed -n '1,12p' "$d/Game_ErrorLog.txt"
  press "$id" Return
  sleep 0.3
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

#!/usr/bin/env bash
# A game whose System DB text colours stop at colour 2, drawn through Direct3D 11: the error that
# the frame raises while it is drawn (the hero's new graphic file is missing) is shown at once, over
# the frame as drawn so far (the text box, drawn after the map, is not there yet), without breaking
# the renderer; once it is dismissed the frame goes on. The box's first draw reports its missing
# colours (once each, and the interpreter its missed read, not again on later frames), which read
# as the fields' defaults (white). The name typed afterwards arrives and the game ends normally.
#   text_colour.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-text-colour
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

# Bright pixels where the sample's text box stands (its position from the system variables' start
# values: 4.7 and 12.5 tiles of 32 pixels).
box_white() { # PNG file
  convert "$1" -crop 240x60+140+390 +repage -colorspace Gray -threshold 60% -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}
box_drawn() { [ "$(box_white "$1")" -gt 0 ] 2>/dev/null; } # PNG file
# Pixels of the error window's dark green band (rows 192 to 287, drawn at alpha 240 over the map).
band_pixels() { # PNG file
  convert "$1" -crop 640x96+0+192 +repage -alpha off -depth 8 txt:- | python3 -c '
import re, sys
n = 0
for line in sys.stdin:
    m = re.match(r"\d+,\d+: \((\d+),(\d+),(\d+)", line)
    if m:
        r, g, b = map(int, m.groups())
        n += r < 40 and 30 < g < 80 and b < 40
print(n)'
}
d="$work/game"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"
python3 "$e2e_here/text_colour_fixture.py" "$d/Data" >/dev/null
printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$d/Game.ini"
start_with d3d11 "$d" Test_Of_Main
game_window 40
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  check "the missing graphic is reported" error_log_has "$d" "LoadGraphic" 40
  # The window waits for a key: the picture stays as it is until then.
  nap 1; shoot "$id" "$d/error.png"
  band=$(band_pixels "$d/error.png")
  check "the error window's band is drawn (pixels: $band)" [ "${band:-0}" -gt 20000 ]
  white=$(box_white "$d/error.png")
  check "under it the frame as drawn so far: no text box yet (bright pixels: ${white:-none})" [ "${white:-1}" = 0 ]
  # A click closes the window: a key would also reach the text box, whose Return confirms it.
  xdotool windowfocus --sync "$id" 2>/dev/null
  entries() { local n; n=$(grep -c -- "^--------------------" "$d/Game_ErrorLog.txt" 2>/dev/null); echo "${n:-0}"; }
  click() { xdotool mousemove --window "$id" 320 120 mousedown 1; nap 0.2; xdotool mouseup 1; }
  before=$(entries)
  click
  # Nine reports, one for each component of colours 10 to 12, and the interpreter's line for a
  # database read that missed, each closed by a click; then the box.
  for _ in $(seq 14); do
    nap 0.7; shoot "$id" "$d/after.png"
    band=$(band_pixels "$d/after.png")
    [ "${band:-0}" -gt 20000 ] || break
    click
  done
  shoot_until "$id" "$d/after.png" box_drawn "$d/after.png"
  reports=$(( $(entries) - before ))
  check "each missing colour component is reported once (reports: $reports)" [ "$reports" = 10 ]
  white=$(box_white "$d/after.png")
  check "the frames go on: the text box is drawn, in the default white (bright pixels: ${white:-none})" \
    [ "${white:-0}" -gt 0 ]
  xdotool type --delay 150 abc; nap 0.5
  reports=$(( $(entries) - before ))
  check "later frames report nothing more (reports: $reports)" [ "$reports" = 10 ]
  press "$id" Return
  check "the typed name arrives (got '$(file_text "$d/Notes/name.txt" abc 30)')" \
    [ "$(cat "$d/Notes/name.txt" 2>/dev/null)" = abc ]
  nap 0.5
  close_window "$id"
fi
wait_game 30; code=$?
check "the game ends with exit code 0 (got $code)" [ "$code" = 0 ]
check "Wine reports no crash or failed assertion" bash -c "! grep -qE 'Unhandled|[Aa]ssert' '$d/wine.out'"
e2e_report text_colour

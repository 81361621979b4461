#!/usr/bin/env bash
# The sample's Field map after the opening, drawn by the software renderer: the game window's
# pixels under the virtual display equal the frame the game saves with the snapshot key, pixel for
# pixel, and the frame shows the pond's water, the border trees and the player under the fog.
#   mapview.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-mapview

pixel() { # file, x, y -> "red green blue"
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -type TrueColor txt:- 2>/dev/null | tail -1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
newest_screenshot() { ls -t "$1"/ScreenShot_*.png 2>/dev/null | head -1; }

d="$work/sample"; software_sample "$d" "$exe"
start_game "$d"
game_window 40
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  check "Enter through the opening shows the field" answer_opening "$id" 60
  # The followers the walker adds walk to the player and stand behind it: the player's tile is
  # watched until it holds still.
  nap 1
  for _ in $(seq 30); do
    xwd -silent -id "$id" | convert xwd:- -crop 64x80+144+192 +repage "$work/tile1.png"
    nap 0.3
    xwd -silent -id "$id" | convert xwd:- -crop 64x80+144+192 +repage "$work/tile2.png"
    [ "$(compare -metric AE "$work/tile1.png" "$work/tile2.png" null: 2>&1 | cut -d' ' -f1)" = 0 ] && break
  done
  # The colours are read before any snapshot: the snapshot's notice covers the middle of the screen.
  xwd -silent -id "$id" | convert xwd:- "$work/view.png"
  # The water and the villager animate, and a frame stays on the screen for 16 ms only: the window
  # is captured again and again while the snapshot key is pressed, and one capture must be the
  # frame the game saved. A capture loop can miss that frame on a loaded machine; the snapshot is
  # then taken again, up to four times.
  same=no least=none
  for attempt in 1 2 3 4; do
    rm -rf "$work/captures" "$work/stop"; mkdir -p "$work/captures"
    before=$(newest_screenshot "$d")
    python3 "$e2e_here/band_captures.py" "$id" "$work/captures" "$work/stop" 480 250 distinct &
    capturing=$!
    nap 0.4
    press "$id" Scroll_Lock
    for _ in $(seq 50); do shot=$(newest_screenshot "$d"); [ -n "$shot" ] && [ "$shot" != "$before" ] && break; nap 0.1; done
    # The snapshot is of the frame the key was read in: captures go on for a moment after it is saved.
    nap 0.4; touch "$work/stop"
    wait "$capturing"
    read -r same n <<<"$(python3 - "$work/captures" "$shot" <<'PY'
import glob, os, subprocess, sys
saved = subprocess.run(["convert", sys.argv[2], "-depth", "8", "rgb:-"], capture_output=True).stdout
least = None
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.rgb"))):
    with open(path, "rb") as f:
        window = f.read()
    if len(window) != len(saved):
        continue
    if window == saved:
        print("yes 0"); sys.exit()
    # The pixels of the nearest capture, told when none is equal: found by its differing rows
    # first, a count of every pixel of every capture costing seconds.
    rows = sum(window[y:y + 1920] != saved[y:y + 1920] for y in range(0, len(saved), 1920))
    if least is None or rows < least[0]:
        least = rows, window
if least is None:
    print("no none")
else:
    window = least[1]
    print("no", sum(window[i:i + 3] != saved[i:i + 3] for i in range(0, len(saved), 3)))
PY
)"
    if [ "$n" != none ] && { [ "$least" = none ] || [ "$n" -lt "$least" ]; }; then least=$n; fi
    [ "$same" = yes ] && break
    nap 1.1  # snapshots are named by the second
  done
  check "a capture of the window equals the saved software frame pixel for pixel (the nearest differing in $least pixels)" [ "$same" = yes ]
  read -r r g b <<<"$(pixel "$work/view.png" 528 112)"
  check "the pond's water is blue under the fog (got $r $g $b)" [ "${b:-0}" -gt $(( ${r:-0} + 40 )) ]
  read -r r g b <<<"$(pixel "$work/view.png" 16 240)"
  check "the border tree is green (got $r $g $b)" [ "${g:-0}" -gt $(( ${r:-0} + 20 )) ]
  read -r r g b <<<"$(pixel "$work/view.png" 176 240)"
  check "the player's coat is blue (got $r $g $b)" [ "${b:-0}" -gt $(( ${r:-0} + 40 )) ]
  press "$id" Return
  nap 0.3
  close_window "$id"
fi
wait_game 30
e2e_report mapview

#!/usr/bin/env bash
# The sample's Field map drawn by the software renderer: the game window's pixels under the
# virtual display equal the frame the game saves with the snapshot key, pixel for pixel, and the
# frame shows the pond's water, the border trees and the player under the fog.
#   mapview.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-mapview

pixel() { # file, x, y -> "red green blue"
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -type TrueColor txt:- 2>/dev/null | tail -1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
newest_screenshot() { ls -t "$1"/ScreenShot_*.png 2>/dev/null | head -1; }

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
printf 'Start=0\nSoftModeFlag=1\nWindowModeFlag=1\n' >"$d/Game.ini"

start_game "$d"
id=$(game_window 40)
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  sleep 1.5
  # The water and the villager animate: the window is captured again and again while the snapshot
  # key is pressed, and one capture must be the frame the game saved.
  mkdir -p "$work/captures"
  ( for k in $(seq 40); do xwd -silent -id "$id" >"$work/captures/$k.xwd"; sleep 0.03; done ) &
  capturing=$!
  sleep 0.4
  press "$id" Scroll_Lock
  for _ in $(seq 50); do shot=$(newest_screenshot "$d"); [ -n "$shot" ] && break; sleep 0.1; done
  wait "$capturing"
  same=no n=none
  for f in "$work"/captures/*.xwd; do
    convert "xwd:$f" "$work/window.png" 2>/dev/null || continue
    n=$(compare -metric AE "$shot" "$work/window.png" null: 2>&1 >/dev/null | cut -d' ' -f1)
    [ "$n" = 0 ] && { same=yes; break; }
  done
  check "a capture of the window equals the saved software frame pixel for pixel (last differing count: $n)" [ "$same" = yes ]
  read -r r g b <<<"$(pixel "$work/window.png" 480 352)"
  check "the pond's water is blue under the fog (got $r $g $b)" [ "${b:-0}" -gt $(( ${r:-0} + 40 )) ]
  read -r r g b <<<"$(pixel "$work/window.png" 16 240)"
  check "the border tree is green (got $r $g $b)" [ "${g:-0}" -gt $(( ${r:-0} + 20 )) ]
  read -r r g b <<<"$(pixel "$work/window.png" 176 240)"
  check "the player's coat is blue (got $r $g $b)" [ "${b:-0}" -gt $(( ${r:-0} + 40 )) ]
  press "$id" Return
  sleep 0.3
  close_window "$id"
fi
wait_game 30
e2e_report mapview

#!/usr/bin/env bash
# The player's function keys on the sample game under the virtual display: the snapshot key writes
# a PNG of the game screen named by the local time and shows its notice until a key is pressed,
# the speed set with F5 is kept in Game.ini when the game ends, and in test play F7's picture list
# outlines the picture that the start event turned on its four corners.
#   testkeys.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-testkeys

first_screenshot() { # game folder, seconds
  for _ in $(seq $(( $2 * 10 ))); do
    for f in "$1"/ScreenShot_*.png; do [ -s "$f" ] && { echo "$f"; return 0; }; done
    sleep 0.1
  done
  return 1
}

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
game='^Sample Quest'
notice='(スクリーンショット撮影中|Taking a screenshot)'

start_game "$d"
id=$(game_window 40)
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  check_title "the title is the game's" "$id" "$game" 5
  press "$id" Scroll_Lock
  shot=$(first_screenshot "$d" 10)
  check "the snapshot key writes a screenshot" [ -n "$shot" ]
  if [ -n "$shot" ]; then
    check "the name is ScreenShot_<year>_<month><day>_<hour>_<minute>_<second>.png (got $(basename "$shot"))" \
      grep -qE '^ScreenShot_[0-9]{4}_[0-9]{4}_[0-9]{2}_[0-9]{2}_[0-9]{2}\.png$' <<<"$(basename "$shot")"
    read -r _ _ w h <<<"$(geometry "$id")"
    size=$(identify -format '%m %wx%h' "$shot" 2>/dev/null)
    check "the screenshot is a PNG of the game screen (got '$size', window ${w}x${h})" [ "$size" = "PNG ${w}x${h}" ]
  fi
  check_title "the title says a screenshot is taken" "$id" "$notice" 5
  press "$id" Return
  check_title "a key ends the notice and the game's title comes back" "$id" "$game" 10
  press "$id" F5
  sleep 0.5
  close_window "$id"
fi
wait_game 30; rc=$?
check "exit code 0 (got $rc)" [ "$rc" = 0 ]
check "the speed set with F5 is kept in Game.ini" grep -q '^FrameSkip=1' "$d/Game.ini"

# The picture list: the first entry's preview fills the turned picture's outline, corners
# (100, 60), (420, 140), (60, 220), (380, 300) at 1/16 from (550, 20), in (105, 55, 55).
pixel_at() { # window id, x, y -> "srgb(r,g,b)"
  xwd -silent -id "$1" | convert xwd:- -format "%[pixel:p{$2,$3}]" info: 2>/dev/null
}
listed_fill() { # window id, seconds
  for _ in $(seq $(( $2 * 4 ))); do
    [ "$(pixel_at "$1" 565 30)" = "srgb(105,55,55)" ] && return 0
    sleep 0.25
  done
  return 1
}
start_game "$d" Test_Of_Main
id=$(game_window 40)
check "test play: the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  sleep 1
  press "$id" F7
  check "F7's picture list fills the four-corner picture's outline (pixel $(pixel_at "$id" 565 30))" listed_fill "$id" 10
  check "outside the outline the list's shade stays" [ "$(pixel_at "$id" 586 48)" != "srgb(105,55,55)" ]
  [ -n "${VD_KEEP_E2E:-}" ] && xwd -silent -id "$id" | convert xwd:- "$work/picture-list.png"
  press "$id" Escape
  sleep 0.5
  close_window "$id"
fi
wait_game 30; rc=$?
check "test play: exit code 0 (got $rc)" [ "$rc" = 0 ]

e2e_report testkeys

#!/usr/bin/env bash
# The player's function keys on the sample game under the virtual display: the snapshot key writes
# a PNG of the game screen named by the local time and shows its notice until a key is pressed,
# and the speed set with F5 is kept in Game.ini when the game ends; in test play the variable
# watch (F9) and the picture list (F7) draw their backdrop and scroll bars through the software
# renderer's boxes, and F7's list outlines the picture that the start event turned on its four
# corners.
#   testkeys.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-testkeys
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

# The frames of test play are read from the X server by one process each (settled_shot.py) and
# kept as raw RGB, 640 x 480: a pixel is three bytes of the file, read without an image converter.
pixel() { # raw file, x, y -> "red,green,blue"
  od -An -tu1 -j $(( ($3 * 640 + $2) * 3 )) -N3 "$1" 2>/dev/null | awk '{ print $1 "," $2 "," $3 }'
}
frame() { python3 "$e2e_here/settled_shot.py" "$@" >/dev/null; } # arguments of settled_shot.py
# The window's frame taken again until it shows what the step waits for, for up to 15 s.
frame_until() { # window id, raw file, condition command...
  local id=$1 file=$2; shift 2
  for _ in $(seq 30); do
    frame --now "$id" "$file"
    "$@" && return 0
    nap 0.5
  done
  return 1
}
expect_pixel() { # description, file, x, y, "red,green,blue"
  local got; got=$(pixel "$2" "$3" "$4")
  check "$1 (got $got)" [ "$got" = "$5" ]
}

first_screenshot() { # game folder, seconds
  for _ in $(seq $(( $2 * 10 ))); do
    for f in "$1"/ScreenShot_*.png; do [ -s "$f" ] && { echo "$f"; return 0; }; done
    nap 0.1
  done
  return 1
}

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
# The debug screens' bars are measured over black: this copy's map images are black.
for f in MapChip/Outdoor.png MapChip/Water.png Picture/Mist.png; do
  convert "$d/Data/$f" -fill black -colorize 100 -type TrueColor "PNG24:$d/Data/$f"
done
game='^Sample Quest'
notice='(スクリーンショット撮影中|Taking a screenshot)'

start_game "$d"
game_window 40
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  check_title "the title is the game's" "$id" "$game" 5
  press "$id" Scroll_Lock
  shot=$(first_screenshot "$d" 10)
  # A press can fall between two reads of the keyboard when a frame outlasts it (a machine loaded
  # seven times over its cores): a key that neither wrote a file nor showed the notice in 10 s was
  # not seen, and is pressed once more.
  if [ -z "$shot" ] && ! title_of "$id" | grep -qE -- "$notice"; then
    echo "note: no screenshot and no notice 10 s after the snapshot key; pressed once more"
    press "$id" Scroll_Lock
    shot=$(first_screenshot "$d" 10)
  fi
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
  nap 0.5
  close_window "$id"
fi
wait_game 30; rc=$?
check "exit code 0 (got $rc)" [ "$rc" = 0 ]
check "the speed set with F5 is kept in Game.ini" grep -q '^FrameSkip=1' "$d/Game.ini"

# The picture list: the first entry's preview fills the turned picture's outline, corners
# (100, 60), (420, 140), (60, 220), (380, 300) at 1/16 from (550, 20), in (105, 55, 55).
pixel_at() { # window id, x, y -> "srgb(r,g,b)"
  frame --now "$1" "$work/now.rgb"
  echo "srgb($(pixel "$work/now.rgb" "$2" "$3"))"
}
listed_fill() { # window id, seconds
  for _ in $(seq $(( $2 * 4 ))); do
    [ "$(pixel_at "$1" 565 30)" = "srgb(105,55,55)" ] && return 0
    nap 0.25
  done
  return 1
}
# Test play: the debug screens over the game screen, which shows the sample's title. Their
# backdrop and bars are drawn at alpha 190: a colour s over a pixel d becomes
# d + floor((s - d) x 190 / 256), and the thumb drawn over the frame's top row mixes the two again.
over() { # "r,g,b" drawn over "r,g,b" -> "r,g,b"
  local IFS=,
  local -a s=($1) d=($2)
  echo "$(( d[0] + (((s[0] - d[0]) * 190) >> 8) )),$(( d[1] + (((s[1] - d[1]) * 190) >> 8) )),$(( d[2] + (((s[2] - d[2]) * 190) >> 8) ))"
}
backdrop() { over 0,0,0 "$(pixel "$work/game.rgb" "$1" "$2")"; } # x, y: the backdrop over the game screen
thumb_over_frame() { over 125,125,255 "$(over 225,225,255 "$(backdrop "$1" "$2")")"; } # x, y
# A debug screen is drawn a frame or more after its key, later on a loaded machine.
backdrop_drawn() { [ "$(pixel "$1" $((w / 2)) $((h / 2)))" = "$(backdrop $((w / 2)) $((h / 2)))" ]; } # raw file
start_game "$d" Test_Of_Main
game_window 40
check "test play: the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  dismiss_error_window "$id" "$d"
  read -r _ _ w h <<<"$(geometry "$id")"
  # The backdrops are reckoned from the title at rest: it fades in over the field, slower on a
  # loaded machine. The cursor below the part compared bobs.
  wait_until 30 sample_title_shows "$id"
  frame "$id" "$work/game.rgb" 0.4 640x430+0+0
  press "$id" F9
  frame_until "$id" "$work/watch.rgb" backdrop_drawn "$work/watch.rgb"
  expect_pixel "F9: the backdrop is black at alpha 190" "$work/watch.rgb" $((w / 2)) $((h / 2)) "$(backdrop $((w / 2)) $((h / 2)))"
  expect_pixel "F9: the thumb (125, 125, 255) fills the bar" "$work/watch.rgb" $((w / 2)) $((h - 5)) "$(over 125,125,255 "$(backdrop $((w / 2)) $((h - 5)))")"
  expect_pixel "F9: the frame (225, 225, 255) lies under the thumb's top row" "$work/watch.rgb" $((w / 2)) $((h - 10)) "$(thumb_over_frame $((w / 2)) $((h - 10)))"
  expect_pixel "F9: the bar starts 5 pixels in" "$work/watch.rgb" 4 $((h - 5)) "$(backdrop 4 $((h - 5)))"
  # A key ends the watch once its last page is shown; the first may be taken by the page itself.
  press "$id" Return
  nap 1
  press "$id" Return
  nap 1
  press "$id" F7
  frame_until "$id" "$work/pictures.rgb" backdrop_drawn "$work/pictures.rgb"
  expect_pixel "F7: the backdrop is black at alpha 190" "$work/pictures.rgb" $((w / 2)) $((h / 2)) "$(backdrop $((w / 2)) $((h / 2)))"
  # The one listed picture fits a page, so the thumb covers the whole track and its frame.
  expect_pixel "F7: the scroll bar's frame (225, 225, 255) under its thumb stands at the right" "$work/pictures.rgb" $((w - 20)) $((h / 2)) "$(thumb_over_frame $((w - 20)) $((h / 2)))"
  check "F7's picture list fills the four-corner picture's outline (pixel $(pixel_at "$id" 565 30))" listed_fill "$id" 10
  check "outside the outline the list's shade stays" [ "$(pixel_at "$id" 586 48)" != "srgb(105,55,55)" ]
  press "$id" Escape
  nap 0.5
  close_window "$id"
fi
wait_game 30; rc=$?
check "test play: exit code 0 (got $rc)" [ "$rc" = 0 ]

e2e_report testkeys

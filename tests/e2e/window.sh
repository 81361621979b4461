#!/usr/bin/env bash
# The main window under the virtual display: a drawn frame compared pixel by pixel with a screenshot
# taken from the X server (at extend rates 1 and 2), the game window's client size and place, the
# refusal of a second copy of the game, and a start in full screen.
#   window.sh GAME_EXE LIBRARY_TESTS_EXE
set -u
exe=$(readlink -f "$1") library_tests=$(readlink -f "$2")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-window
wait_file() { # path, seconds
  for _ in $(seq $(( $2 * 10 ))); do [ -e "$1" ] && return 0; nap 0.1; done
  return 1
}

# 1. A frame drawn by the library (clears and graph draws) is on the screen exactly as drawn:
#    a 640 x 480 screen unscaled at extend rate 1, a 320 x 240 screen with every pixel doubled at
#    rate 2. One process draws both, one after the other.
mkdir -p "$work/drawing" "$work/shot1" "$work/shot2"
(cd "$work/drawing" && VD_SCREENSHOT_DIR="Z:$work" VD_SCREENSHOT_RATE="1 2" exec "$VD_WINE" "$library_tests" \
   --gtest_filter=WindowScreenshot.* >"$work/drawing/wine.out" 2>&1) &
pid=$!
for rate in 1 2; do
  d="$work/shot$rate"
  if wait_file "$d/ready" 60 && id=$(find_window '^VdScreenshot$' 10); then
    expected="$d/expected.ppm"
    if [ "$rate" = 2 ]; then convert "$d/expected.ppm" -scale 200% "$d/expected2.png"; expected="$d/expected2.png"; fi
    n=$(shoot_until_equal "$id" "$expected" "$d/shot.png" 30)
    read -r _ _ w h <<<"$(geometry "$id")"
    touch "$d/done"
    check "rate $rate: client area 640x480 (got ${w}x$h)" [ "$w $h" = "640 480" ]
    check "rate $rate: the screenshot equals the drawn frame (differing pixels: $n)" [ "$n" = 0 ]
  else
    check "rate $rate: the library test window appears" false
    cat "$work/drawing/wine.out"
  fi
  touch "$d/done"
  # The next rate is drawn once this window has gone.
  gone '^VdScreenshot$' 60
done
wait_pid "$pid" 60; rc=$?
check "rates 1 and 2: the drawing test passes (exit $rc)" [ "$rc" = 0 ]

# 2. The sample game: client area of the game's size, centred on the display, showing its frames.
d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
start_game "$d" Test_Of_Main
# In test play the title turns to the frame rate as soon as frames run: the window is found by its process.
game_window 40
first=$game_pid
check "sample: the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  # The library logs the outer rectangle it centred; the client area lies where that rectangle
  # was centred on the 1280x1024 display. The window is read until it stands there, for a second
  # at the most.
  placed() {
    read -r x y w h <<<"$(geometry "$id")"
    rect=$(grep -a 'ウインドウ矩形' "$d/Log.txt" | tail -1 | grep -oE -- '-?[0-9]+' | tail -4 | tr '\n' ' ')
    read -r l t r b <<<"$rect"
    l=${l:-0} t=${t:-0} r=${r:-0} b=${b:-0}
    [ "$w $h" = "640 480" ] && [ "$x $y" = "$(( (1280 - (r - l)) / 2 )) $(( (1024 - (b - t)) / 2 ))" ]
  }
  for _ in $(seq 10); do placed && break; nap 0.1; done
  check "sample: client area 640x480 (got ${w}x$h)" [ "$w $h" = "640 480" ]
  check "sample: client area centred (at $x,$y, outer ${l:-?},${t:-?}-${r:-?},${b:-?})" \
    [ "$x $y" = "$(( (1280 - (r - l)) / 2 )) $(( (1024 - (b - t)) / 2 ))" ]
  # The sample opens with its greeting over the title: the text (antialiased) from y = 304 near the
  # bottom of the screen.
  # It types out at the game's pace, slower on a busy machine: the pictures are taken until they
  # show what is checked.
  greeting_light() { convert "$d/greeting.png" -crop 620x60+10+300 +repage -colorspace Gray -threshold 70% \
    -format '%[fx:round(mean*w*h)]' info:; }
  greeting_colour() { convert "$d/shot.png" -crop 620x26+10+300 +repage -fill black -fuzz 10% \
    +opaque 'rgb(239,206,75)' -format '%[fx:round(mean*w*h*3)]' info:; }
  frame_until "$id" "$d/greeting.png" 30 greeting eval '[ "$(greeting_light)" -gt 100 ]'
  text=$(greeting_light)
  check "sample: the greeting's lines are drawn (light pixels: $text)" [ "${text:-0}" -gt 100 ]
  # The rest of its lines type out: the key-wait cursor shows once they have.
  frame_until "$id" "$d/typed.png" 30 cursor true
  press "$id" Return
  frame_until "$id" "$d/shot.png" 30 greeting-gone eval '[ "$(greeting_colour)" = 0 ]'
  text=$(greeting_colour)
  check "sample: Enter closes the greeting (its coloured pixels left: $text)" [ "${text:-1}" = 0 ]
  # Then the start event shows the title: its background's sky at (20, 20) is (22, 33, 95).
  sky=$(convert "$d/shot.png" -crop 1x1+20+20 +repage -depth 8 -type TrueColor txt:- 2>/dev/null | tail -1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p')
  check "sample: the title's background shows behind the windows (sky: $sky)" [ "$sky" = "22,33,95" ]
  # Above it, in the order of their numbers: the logo cut from its sheet, moved into place with its
  # ring centred at (190, 130); the nine-piece frame from (8, 296), its light edge two pixels
  # wide; the game's name in Japanese, drawn light across the middle.
  at() { convert "$d/shot.png" -crop "1x1+$1+$2" +repage -depth 8 -type TrueColor txt:- 2>/dev/null | tail -1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'; }
  check "sample: the logo's ring stands at (225, 130) (got $(at 225 130))" [ "$(at 225 130)" = "250,210,90" ]
  check "sample: the frame's edge runs down x = 9 (got $(at 9 400))" [ "$(at 9 400)" = "230,230,250" ]
  name=$(convert "$d/shot.png" -crop 360x50+140+190 +repage -colorspace Gray -threshold 75% \
    -format '%[fx:round(mean*w*h)]' info:)
  check "sample: the game's name is drawn light across the middle (light pixels: $name)" [ "${name:-0}" -gt 300 ]

  # 3. A second copy of the same game refuses to start and says so; the first keeps running.
  (cd "$d" && exec "$VD_WINE" Game.exe >"$d/second.out" 2>&1) &
  second=$!
  box=$(find_window '^Error$' 40)
  check "double start: the second copy shows its error box" [ -n "$box" ]
  answer_box Error
  wait_pid "$second" 30; rc=$?
  check "double start: the second copy ends with exit code 0 (got $rc)" [ "$rc" = 0 ]
  check "double start: the first copy still runs" kill -0 "$first"
  # Test play may have put the frame rate into the title by now: the window is looked up by its id.
  check "double start: the first window is still there" xdotool getwindowname "$id" >/dev/null
  close_window "$id"
fi
wait_pid "$first" 30; rc=$?
check "sample: exit code 0 after closing (got $rc)" [ "$rc" = 0 ]

# 4. Full screen from Game.ini: the window covers the display.
printf 'Start=0\r\nWindowModeFlag=0\r\n' >"$d/Game.ini"
start_game "$d"
pid=$game_pid
id=$(find_window '^Sample Quest' 40)
check "full screen: the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  # Read until it covers the display, for a second at the most.
  for _ in $(seq 10); do
    read -r x y w h <<<"$(geometry "$id")"
    [ "$x $y $w $h" = "0 0 1280 1024" ] && break
    nap 0.1
  done
  check "full screen: the window covers the display (got $w x $h at $x,$y)" \
    [ "$x $y $w $h" = "0 0 1280 1024" ]
  close_window "$id"
fi
wait_pid "$pid" 30; rc=$?
check "full screen: exit code 0 after closing (got $rc)" [ "$rc" = 0 ]

e2e_report window

#!/usr/bin/env bash
# The sample's opening under the virtual display: the greeting types out in its colour with icon 1
# and the key-wait cursor, Enter closes it, the choice that follows is answered, and the self
# check's message follows; nothing is written to the error log.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-messages

# Pixels of a crop within a distance of a colour in every channel (antialiased text and blended
# images do not reach their colour exactly): count_colour PNG WxH+X+Y R,G,B [DISTANCE]
count_colour() {
  convert "$1" -crop "$2" +repage -alpha off -depth 8 txt:- | python3 -c '
import re, sys
want, near = [int(v) for v in sys.argv[1].split(",")], int(sys.argv[2])
n = 0
for line in sys.stdin:
    m = re.match(r"\d+,\d+: \((\d+),(\d+),(\d+)", line)
    if m and all(abs(int(v) - w) <= near for v, w in zip(m.groups(), want)):
        n += 1
print(n)' "$3" "${4:-0}"
}

# The cursor is drawn half-see-through over the moving field, so its colour follows what lies under it.
cursor_pixels() { count_colour "$d/greeting.png" 32x32+304+440 "230,230,230" 12; }
frame_pixels() { # PNG file: pixels of the window frame's exact colour, counted by convert alone (quick)
  convert "$1" -alpha off -fill black +opaque "rgb(200,200,220)" -fill white -opaque "rgb(200,200,220)" \
    -colorspace Gray -format '%[fx:round(mean*w*h)]' info:
}
white_pixels() { # PNG file
  convert "$1" -crop 600x40+10+300 +repage -colorspace Gray -threshold 70% -format '%[fx:round(mean*w*h)]' info:
}
cursor_shows() { [ "$(cursor_pixels)" -gt 10 ]; }
choice_shows() {
  [ "$(frame_pixels "$d/choice.png")" -gt 100 ] && [ "$(count_colour "$d/choice.png" 600x40+40+300 "255,220,80" 20)" = 0 ]
}
result_shows() { [ "$(frame_pixels "$d/result.png")" = 0 ] && [ "$(white_pixels "$d/result.png")" -gt 50 ]; }

d="$work/sample"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
start_game "$d"
game_window 40
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  frame_until "$id" "$d/greeting.png" 30 cursor cursor_shows
  # Icon 1 (24 x 24, a red disc) sits at the text origin (640 / 40, 480 x 9.5 / 15) over the title:
  # every pixel of the disc has its colour exactly, and none around it does.
  icon=$(convert "$d/greeting.png" -crop 24x24+16+304 +repage -alpha off -depth 8 txt:- | python3 -c '
import re, sys
bad, seen = 0, 0
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    x, y, r, g, b = map(int, m.groups())
    dx, dy = x - 11.5, y - 11.5
    inside = dx * dx + dy * dy < 110
    bad += ((r, g, b) != (220, 60, 60)) if inside else ((r, g, b) == (220, 60, 60))
    seen += 1
print(bad if seen == 24 * 24 else "%d of %d pixels read" % (seen, 24 * 24))')
  check "the icon's pixels are exact (wrong pixels: $icon)" [ "$icon" = 0 ]
  yellow=$(count_colour "$d/greeting.png" 600x40+40+300 "255,220,80" 20)
  check "the greeting's first line is drawn in colour 2 (pixels: $yellow)" [ "$yellow" -gt 50 ]
  cursor=$(cursor_pixels)
  check "the key-wait cursor shows (pixels: $cursor)" [ "$cursor" -gt 10 ]

  press "$id" Return
  frame_until "$id" "$d/choice.png" 30 choice choice_shows
  frame=$(frame_pixels "$d/choice.png")
  check "Enter closes the greeting and the choice window's frame shows (pixels: $frame)" [ "$frame" -gt 100 ]
  yellow=$(count_colour "$d/choice.png" 600x40+40+300 "255,220,80" 20)
  check "the greeting is gone (pixels: $yellow)" [ "$yellow" = 0 ]

  press "$id" Return
  frame_until "$id" "$d/result.png" 30 result result_shows
  frame=$(frame_pixels "$d/result.png")
  check "the choice is answered and its window closes (frame pixels: $frame)" [ "$frame" = 0 ]
  text=$(white_pixels "$d/result.png")
  check "the self check's message follows (white pixels: $text)" [ "${text:-0}" -gt 50 ]
  close_window "$id"
fi
wait_game 30; rc=$?
check "exit code 0 after closing (got $rc)" [ "$rc" = 0 ]
check "Game_ErrorLog.txt stays empty" [ ! -s "$d/Game_ErrorLog.txt" ]

e2e_report messages

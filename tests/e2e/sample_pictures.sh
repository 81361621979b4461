#!/usr/bin/env bash
# The painting's four filtered pictures (hue turned, blurred, inverted, levels stretched), drawn by
# Direct3D 11 and by Direct3D 9, equal the software renderer's within 1 per channel (the blur
# within 2: see below); so do line-shaped pictures on a dark square. The television's movie is
# converted in full range on the Direct3D back ends and in video range in software mode (below). The movie is a still colour pattern over the whole byte range, so that the frame
# does not depend on the moment of the capture and the colour conversion is seen everywhere.
#   sample_pictures.sh GAME_EXE WRITE_MOVIE_EXE
set -u
exe=$(readlink -f "$1")
writer=$(readlink -f "$2")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-pictures
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

game="$work/game"; place_game "$game"
python3 "$repo/tools/make-sample-game.py" --out "$game/Data" --no-opening --picture-fixture >/dev/null
(cd "$game/Data/Movie" && "$VD_WINE" "$writer" Sample_loop.ogv 160 120 40 10 pattern >/dev/null 2>&1)
check "the pattern movie is written" [ -s "$game/Data/Movie/Sample_loop.ogv" ]
printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$game/Game.ini"
# Each renderer's frame, settled where the movie and the pictures stand: villagers walk on the map
# behind. The frames are read and compared in one process each (settled_shot.py,
# sample_pictures_check.py).
picture_frame() { # renderer
  start_with "$1" "$game"
  local id; game_window 40
  check "pictures on $1: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || return
  watch_error_window "$id" "$game"
  nap 2
  python3 "$e2e_here/settled_shot.py" "$id" "$work/pictures-$1.rgb" 0.4 \
    160x120+240+80 304x48+168+240 128x96+16+320 >/dev/null
  close_window "$id"
  wait_game 30
}
for renderer in software d3d11 d3d9; do picture_frame "$renderer"; done
python3 "$e2e_here/sample_pictures_check.py" "$work" >"$work/measured"
measured() { awk -v k="$1" -v r="${2:-}" '$1 == k && (r == "" || $2 == r) { $1 = ""; if (r != "") $2 = ""; print }' "$work/measured" | xargs; } # measurement, renderer

# The movie at (240, 80), 160 x 120; the pictures of 64 x 48 from (168, 240), 80 apart: hue,
# blur, invert, level.
# The movie: software mode shows the decoder's own frame, converted in video range (Y 16-235);
# a Direct3D back end converts the frame's planes with the YUV filter in full range. Both start
# from the same Y, U, V, so each software pixel that no clamp touched gives them back (the video
# range matrix inverted) and with them the full-range pixel. Bound: a software channel is its exact
# value truncated, so taking it + 0.5 errs by at most 0.5; the full-range channels are within 0.45
# of a fixed linear mix of those (the sums of the mix's weights times 0.5 are 0.443, 0.438, 0.446),
# and their own truncation adds less than 1: 1.5 per channel.
for renderer in d3d11 d3d9; do
  read -r checked n size <<<"$(measured movie "$renderer")"
  check "the movie on $renderer is the full-range conversion of the software frame's Y, U, V within 1.5 per channel (checked $checked, differing: $n)" \
    [ "${size:-0}" = 57600 -a "${checked:-0}" -gt 1920 -a "${n:-1}" = 0 ]
  n=$(measured exact "$renderer")
  check "the hue, invert and level pictures on $renderer equal the software ones within 1 per channel (differing: $n)" \
    [ "$n" = 0 ]
done
# The blur loses 1 of the alpha of every pixel to the truncation of its weights; the picture
# path on a Direct3D back end keeps that alpha (software mode keeps none), so the blurred picture
# lets 1/255 of the map through and comes within 2 of the software one.
for renderer in d3d11 d3d9; do
  n=$(measured blur "$renderer")
  check "the blurred picture on $renderer equals the software one within 2 per channel (differing: $n)" [ "$n" = 0 ]
done
# Line shapes across, down and slanted, on a dark square of 128 x 96 at (16, 320).
for renderer in d3d11 d3d9; do
  n=$(measured lines "$renderer")
  check "the line pictures on $renderer equal the software ones within 1 per channel (differing: $n)" [ "$n" = 0 ]
done
# The shots show what they are compared on: the movie is not blank (more than 100 colours),
n=$(measured pattern)
check "the movie shows its pattern (colours: $n)" [ "${n:-0}" -gt 100 ]
# and the lines are there: a white pixel on each (across at row 330, down at column 24, the first
# slanted one from (40, 340)).
n=$(measured white)
check "the line pictures show their lines (white points: $n of 3)" [ "$n" = 3 ]
e2e_report sample_pictures

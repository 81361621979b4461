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
# Villagers walk on the map behind: the shots settle on the movie and the pictures only.
export SETTLE_CROP="160x120+240+80 304x48+168+240 128x96+16+320"
for renderer in software d3d11 d3d9; do shots pictures "$renderer" "$game"; done

# The movie at (240, 80), 160 x 120; the pictures of 64 x 48 from (168, 240), 80 apart: hue,
# blur, invert, level.
movie=240,80,400,200
exact="168,240,232,288 328,240,392,288 408,240,472,288"
blur=248,240,312,288
# The movie: software mode shows the decoder's own frame, converted in video range (Y 16-235);
# a Direct3D back end converts the frame's planes with the YUV filter in full range. Both start
# from the same Y, U, V, so each software pixel that no clamp touched gives them back (the video
# range matrix inverted) and with them the full-range pixel. Bound: a software channel is its exact
# value truncated, so taking it + 0.5 errs by at most 0.5; the full-range channels are within 0.45
# of a fixed linear mix of those (the sums of the mix's weights times 0.5 are 0.443, 0.438, 0.446),
# and their own truncation adds less than 1: 1.5 per channel.
for renderer in d3d11 d3d9; do
  out=$(python3 - "$work/pictures-software.png" "$work/pictures-$renderer.png" <<'PY'
import subprocess, sys
def crop(path):
    return subprocess.run(["convert", path, "-crop", "160x120+240+80", "-depth", "8", "rgb:-"],
                          capture_output=True).stdout
soft, hard = crop(sys.argv[1]), crop(sys.argv[2])
kr, kgu, kgv, kb, ky = 26148 / 16384, 6406 / 16384, 13320 / 16384, 33062 / 16384, 19070 / 16384
fr, fgu, fgv, fb = 45940 / 32768, 11272 / 32768, 23396 / 32768, 58064 / 32768
checked = differing = 0
for i in range(0, min(len(soft), len(hard)) - 2, 3):
    s = soft[i:i + 3]
    if min(s) < 1 or max(s) > 254:
        continue
    r, g, b = (c + 0.5 for c in s)
    # r = a + kr v, g = a - kgu u - kgv v, b = a + kb u, with a = ky (Y - 16), u = U - 128, v = V - 128.
    a = (g + kgu * b / kb + kgv * r / kr) / (1 + kgu / kb + kgv / kr)
    u, v, y = (b - a) / kb, (r - a) / kr, a / ky + 16
    want = (y + fr * v, y - fgu * u - fgv * v, y + fb * u)
    checked += 1
    if any(abs(hard[i + k] - want[k]) > 1.5 for k in range(3)):
        differing += 1
print(checked, differing, len(hard))
PY
)
  read -r checked n size <<<"$out"
  check "the movie on $renderer is the full-range conversion of the software frame's Y, U, V within 1.5 per channel (checked $checked, differing: $n)" \
    [ "${size:-0}" = 57600 -a "${checked:-0}" -gt 1920 -a "${n:-1}" = 0 ]
  # shellcheck disable=SC2086
  n=$(INSIDE=1 TOLERANCE=1 differing "$work/pictures-software.png" "$work/pictures-$renderer.png" $exact)
  check "the hue, invert and level pictures on $renderer equal the software ones within 1 per channel (differing: $n)" \
    [ "$n" = 0 ]
done
# The blur loses 1 of the alpha of every pixel to the truncation of its weights; the picture
# path on a Direct3D back end keeps that alpha (software mode keeps none), so the blurred picture
# lets 1/255 of the map through and comes within 2 of the software one.
for renderer in d3d11 d3d9; do
  n=$(INSIDE=1 differing "$work/pictures-software.png" "$work/pictures-$renderer.png" $blur)
  check "the blurred picture on $renderer equals the software one within 2 per channel (differing: $n)" [ "$n" = 0 ]
done
# Line shapes across, down and slanted, on a dark square of 128 x 96 at (16, 320).
lines=16,320,144,416
for renderer in d3d11 d3d9; do
  n=$(INSIDE=1 TOLERANCE=1 differing "$work/pictures-software.png" "$work/pictures-$renderer.png" $lines)
  check "the line pictures on $renderer equal the software ones within 1 per channel (differing: $n)" [ "$n" = 0 ]
done
# The shots show what they are compared on: the movie is not blank.
check "the movie shows its pattern" python3 - "$work/pictures-software.png" <<'PY'
import subprocess, sys
data = subprocess.run(["convert", sys.argv[1], "-crop", "160x120+240+80", "-depth", "8", "rgb:-"],
                      capture_output=True).stdout
sys.exit(0 if len(set(data[i:i + 3] for i in range(0, len(data), 3))) > 100 else 1)
PY
# and the lines are there: a white pixel on each (across at row 330, down at column 24, the first
# slanted one from (40, 340)).
check "the line pictures show their lines" python3 - "$work/pictures-software.png" <<'PY'
import subprocess, sys
def at(x, y):
    return subprocess.run(["convert", sys.argv[1], "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:"],
                          capture_output=True, text=True).stdout
sys.exit(0 if all(at(x, y) in ("white", "srgb(255,255,255)") for x, y in ((80, 330), (24, 370), (40, 340))) else 1)
PY
e2e_report sample_pictures

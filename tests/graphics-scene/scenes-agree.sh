#!/usr/bin/env bash
# The fixed scene of graphics_scene drawn by Direct3D 11, Direct3D 9 and the software renderer:
# each renderer starts as asked, draws without a crash, and its saved screen equals the software
# renderer's within 2 per channel, the tolerance of the sample comparisons. The software renderer's
# rotation kernel places turned texels its own way, so the graph turned a quarter is held to the
# two Direct3D renderers agreeing there; Direct3D 9 draws four-point graphs without its half-pixel
# move, so texel edges fall on its pixel centres there, and that graph is held to Direct3D 11 and
# the software renderer agreeing.
#   scenes-agree.sh GRAPHICS_SCENE_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e-lib.sh" vd-scenes
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/sample-compare.sh"

scene() { # renderer
  (cd "$work" && VD_RUN_TIMEOUT=120 vd_wine_run "$work/$1.out" "$exe" "$1" "Z:$work/$1.png")
}
for renderer in software d3d11 d3d9; do
  check "$renderer: the scene program ends without an error" scene "$renderer"
  check "$renderer draws and saves the scene: $(tr -d '\r' <"$work/$renderer.out" | tr '\n' ' ')" \
    grep -q "^saved:" "$work/$renderer.out"
  check "$renderer is the renderer that started" grep -q "^renderer: $renderer" "$work/$renderer.out"
done
# The scene is not blank.
check "the software scene has drawn pixels" [ "$(convert "$work/software.png" -format '%[fx:mean > 0.05]' info:)" = 1 ]
turned=255,137,305,203 quad=248,64,312,112 band2=0,240,320,440
n=$(differing "$work/software.png" "$work/d3d11.png" "$turned" "$band2")
check "the d3d11 scene equals the software scene within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/software.png" "$work/d3d9.png" "$turned" "$quad" "$band2")
check "the d3d9 scene equals the software scene within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/d3d11.png" "$work/d3d9.png" "$turned" "$quad" "$band2")
check "the Direct3D 11 and Direct3D 9 scenes are equal within 2 per channel (differing: $n)" [ "$n" = 0 ]

# The pixels of a rectangle ("l,t,r,b") of one shot that differ by more than 2 in a channel from
# the pixel of the same shot at (SOURCE_X, SOURCE_Y), two expressions in the pixel's X and Y.
mapped_differing() { # PNG, rectangle, source x, source y
  python3 - "$@" <<'PY'
import math, subprocess, sys
path, rect, sx, sy = sys.argv[1:5]
width = int(subprocess.run(["identify", "-format", "%w", path], capture_output=True, text=True).stdout or 0)
data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
if not width or not data:
    print(-1); sys.exit()
def pixel(x, y):
    i = (y * width + x) * 3
    return data[i:i + 3]
left, top, right, bottom = (int(v) for v in rect.split(","))
count = 0
for Y in range(top, bottom):
    for X in range(left, right):
        at = {"X": X, "Y": Y, "floor": math.floor}
        a, b = pixel(X, Y), pixel(int(eval(sx, at)), int(eval(sy, at)))
        count += max(abs(a[k] - b[k]) for k in range(3)) > 2
print(count)
PY
}
# The quick draw turned a quarter about (280, 170): its centre half a pixel up and to the left,
# the pivot the graph's middle (32, 24), each pixel's integer coordinate turned back into the
# graph drawn plain at (168, 8).
n=$(mapped_differing "$work/d3d9.png" 256,138,304,202 "168 + floor(Y - 169.5 + 32)" "8 + floor(279.5 - X + 24)")
check "d3d9 draws the graph turned a quarter as its plain pixels turned about its centre (differing: $n)" [ "$n" = 0 ]

# The second band, part by part. Where the renderers' own rules place pixels differently, the
# check holds each to the exact relation those rules give.
pairs=("software d3d11" "software d3d9" "d3d11 d3d9")
same() { # what, rectangle, pairs...
  local what=$1 rect=$2 pair n; shift 2
  for pair in "$@"; do
    set -- $pair
    n=$(INSIDE=1 differing "$work/$1.png" "$work/$2.png" "$rect")
    check "$1 and $2 draw $what alike within 2 per channel (differing: $n)" [ "$n" = 0 ]
  done
}
same "text in three sizes and two faces" 115,295,320,398 "${pairs[@]}"
# Odd widths across and down are filled boxes.
same "thick lines of odd width" 0,256,86,272 "${pairs[@]}"
same "thick lines of odd width" 98,240,110,305 "${pairs[@]}"
# Even widths are filled quadrangles: the devices cover the band exactly; the software
# renderer's triangles draw both ends of every span, so its band is one pixel longer on the right
# of every row.
same "thick lines of even width" 0,240,86,256 "d3d11 d3d9"
same "thick lines of even width" 86,240,98,305 "d3d11 d3d9"
for rect in 0,240,86,256 86,240,98,305; do
  n=$(placed_differing widened "$work/d3d11.png" "$work/software.png" "$rect")
  check "the software renderer's even thick lines are the Direct3D ones one pixel longer on the right ($rect, differing: $n)" \
    [ "$n" = 0 ]
done
# Slanted lines have corners between pixels: the devices sample pixel centres half a pixel apart,
# and the software renderer takes the corners cut to whole pixels and both span ends, so their
# bands part along the edges only (by one pixel between the devices, two with the software
# renderer), never inside a band.
slanted=0,272,80,370
n=$(placed_differing edges "$work/d3d11.png" "$work/d3d9.png" "$slanted" 1)
check "the Direct3D 11 and Direct3D 9 slanted thick lines part only along their edges (differing: $n)" [ "$n" = 0 ]
for renderer in d3d11 d3d9; do
  n=$(placed_differing edges "$work/software.png" "$work/$renderer.png" "$slanted" 2)
  check "the software and $renderer slanted thick lines part only along their edges (differing: $n)" [ "$n" = 0 ]
done
# A graph of odd size at fractional positions: every renderer samples texel centres there. Plain
# and mirrored, the three agree: the devices draw a mirrored graph as the software renderer's two
# triangles, over its pixels and with its texels. Turned a quarter, Direct3D 9 and the software
# renderer agree; the Direct3D 11 grid rule puts the turned corners on pixel edges, one pixel up
# and left, where its pixel centres fall on texel edges.
same "a graph of odd size at a fractional position" 120,250,160,292 "${pairs[@]}"
same "a graph of odd size mirrored at fractional positions" 160,250,280,292 "software d3d11"
# Direct3D 9 puts a graph drawn between whole pixels about the whole position (the grid rule's
# case), the odd graph 33 x 25 about its middle (16.5, 12.5): plain at (140, 270) on pixels 124 to
# 156 and 258 to 282; mirrored about (180, 270), (220, 270) and (260, 270) it shows those pixels
# mirrored.
n=$(mapped_differing "$work/d3d9.png" 164,258,197,283 "124 + floor(196.5 - X)" "Y")
check "d3d9 mirrors the odd graph across about its position (differing: $n)" [ "$n" = 0 ]
n=$(mapped_differing "$work/d3d9.png" 204,258,237,283 "124 + floor(X - 203.5)" "258 + floor(282.5 - Y)")
check "d3d9 mirrors the odd graph down about its position (differing: $n)" [ "$n" = 0 ]
n=$(mapped_differing "$work/d3d9.png" 244,258,277,283 "124 + floor(276.5 - X)" "258 + floor(282.5 - Y)")
check "d3d9 mirrors the odd graph both ways about its position (differing: $n)" [ "$n" = 0 ]
same "a graph of odd size turned a quarter at a fractional position" 280,250,320,292 "software d3d9"
# A graph of even size at whole positions, plain and mirrored across, down and both ways: the
# software renderer's triangles start at the texel edge past the mirrored side and draw no last
# row, and the devices draw them so.
same "a graph of even size" 120,400,160,440 "${pairs[@]}"
same "a graph of even size mirrored" 160,400,280,440 "software d3d11"
# Direct3D 9 turns an even graph at a whole position about its centre half a pixel up and to the
# left: the graph 32 x 24 plain at (140, 420) on pixels 124 to 155 and 408 to 431, mirrored about
# (180, 420), (220, 420) and (260, 420) on its pixels mirrored.
n=$(mapped_differing "$work/d3d9.png" 164,408,196,432 "124 + floor(195.5 - X)" "Y")
check "d3d9 mirrors the even graph across (differing: $n)" [ "$n" = 0 ]
n=$(mapped_differing "$work/d3d9.png" 204,408,236,432 "124 + floor(X - 203.5)" "408 + floor(431.5 - Y)")
check "d3d9 mirrors the even graph down (differing: $n)" [ "$n" = 0 ]
n=$(mapped_differing "$work/d3d9.png" 244,408,276,432 "124 + floor(275.5 - X)" "408 + floor(431.5 - Y)")
check "d3d9 mirrors the even graph both ways (differing: $n)" [ "$n" = 0 ]
e2e_report scenes_agree

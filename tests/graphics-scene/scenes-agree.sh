#!/usr/bin/env bash
# The fixed scene of graphics_scene drawn by Direct3D 11, Direct3D 9 and the software renderer:
# each renderer starts as asked, draws without a crash, and its saved screen equals the software
# renderer's within 2 per channel, the tolerance of the sample comparisons. The software renderer's
# rotation kernel places turned texels its own way and Direct3D 11 by its own rules, so the graph
# turned a quarter is held on Direct3D 11 to its unturned draw turned; Direct3D 9 draws four-point graphs without its half-pixel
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
# The three programs draw at the same time: each saves its own screen, and most of a program's run
# is its start, which three starts side by side share out over the cores.
declare -A drawing
for renderer in software d3d11 d3d9; do
  scene "$renderer" &
  drawing[$renderer]=$!
done
for renderer in software d3d11 d3d9; do
  check "$renderer: the scene program ends without an error" wait "${drawing[$renderer]}"
  check "$renderer draws and saves the scene: $(tr -d '\r' <"$work/$renderer.out" | tr '\n' ' ')" \
    grep -q "^saved:" "$work/$renderer.out"
  check "$renderer is the renderer that started" grep -q "^renderer: $renderer" "$work/$renderer.out"
done
# Every comparison below is asked of one process (scene_compare.py), which reads each shot once.
mkfifo "$work/questions" "$work/answers"
python3 "$(dirname "${BASH_SOURCE[0]}")/scene_compare.py" <"$work/questions" >"$work/answers" &
exec {questions}>"$work/questions" {answers}<"$work/answers"
ask() { # fields...
  local IFS=$'\t' answer
  echo "$*" >&"$questions"
  read -r answer <&"$answers"
  echo "$answer"
}
differing() { ask differing "${INSIDE:-0}" "${TILES:-0}" "${TOLERANCE:-2}" "$@"; } # first PNG, second PNG, rectangles...
placed_differing() { ask placed "${TOLERANCE:-2}" "$@"; } # mode, first PNG, second PNG, rectangle, values...

# The scene is not blank.
check "the software scene has drawn pixels" [ "$(convert "$work/software.png" -format '%[fx:mean > 0.05]' info:)" = 1 ]
turned=255,137,305,203 quad=248,64,312,112 band2=0,240,320,440
# Direct3D 9 draws the rows of filled and thick circles and ellipses as lines from the measured
# offset before their first pixel to half a pixel past their last, and starts a line on its first
# pixel's centre: there the device's rule for line ends decides alone, so those shapes (the filled
# circle, the filled and the thick ellipse) and the lines' first pixels may part from the others
# along their edges only.
ends9=(19,71,62,114 9,127,72,154 80,128,141,153 8,64,9,65 150,8,151,9)
n=$(differing "$work/software.png" "$work/d3d11.png" "$turned" "$band2")
check "the d3d11 scene equals the software scene within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/software.png" "$work/d3d9.png" "$turned" "$quad" "$band2" "${ends9[@]}")
check "the d3d9 scene equals the software scene within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/d3d11.png" "$work/d3d9.png" "$turned" "$quad" "$band2" "${ends9[@]}")
check "the Direct3D 11 and Direct3D 9 scenes are equal within 2 per channel (differing: $n)" [ "$n" = 0 ]
for rect in "${ends9[@]}"; do
  for other in software d3d11; do
    n=$(placed_differing edges "$work/$other.png" "$work/d3d9.png" "$rect" 1)
    check "$other and d3d9 part only along the edges of the rows and lines in $rect (differing: $n)" [ "$n" = 0 ]
  done
done

# Direct3D 11 places turned and mirrored graphs by its own rules, not by software's scan, and is held
# to what those rules give, from its own plain draws of the same graphs in the same screen: a graph
# it mirrors or turns about its pivot is, where the pivot is the exact centre of the pixels it
# covers and every pixel centre reads a texel centre, its plain draw mirrored or turned pixel for
# pixel. map_differing PNG, box (left,top,right,bottom), then the plain pixel each pixel of the box
# shows, as x = a*x + b*y + c and y = d*x + e*y + f: the pixels of the box that part from it.
map_differing() { ask map "$@"; } # PNG, box, a, b, c, d, e, f
# The 64 x 48 graph turned a quarter by the fast draw about (280, 170), its pivot its centre: it
# covers 256..303 across and 138..201 down, pixel (x, y) showing texel (y - 138, 303 - x), which the
# unturned draw about (200, 150) shows at (168 + y - 138, 126 + 303 - x).
n=$(map_differing "$work/d3d11.png" 256,138,304,202 0 1 30 -1 0 429)
check "Direct3D 11 turns the graph a quarter about its centre, its unturned draw turned pixel for pixel (differing: $n)" \
  [ "$n" = 0 ]

# The pixels of a rectangle ("l,t,r,b") of one shot that differ by more than 2 in a channel from
# the pixel of the same shot at (SOURCE_X, SOURCE_Y), two expressions in the pixel's X and Y.
mapped_differing() { ask mapped "$@"; } # PNG, rectangle, source x, source y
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
# A graph of odd size at fractional positions: every renderer samples texel centres there, so the
# plain draws agree. Each device mirrors it by its own placement (below). Turned a quarter, Direct3D 9
# and the software renderer agree; the Direct3D 11 grid rule puts the turned corners on pixel edges,
# one pixel up and left, where its pixel centres fall on texel edges.
same "a graph of odd size at a fractional position" 120,250,160,292 "${pairs[@]}"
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
# On Direct3D 11 the 33 x 25 graph at (x.25..x.75, 270.25..270.75) is centred on (int x + 0.5,
# 270.5) about its exact centre: 16.5 each side across, 12.5 down. Plain about (140.5, 270.5) it
# covers 124..156 and 258..282; mirrored across about 180, down about 220 and both ways about 260,
# each is that draw flipped.
mirrors() { # size, then per way: way, box, the map's six values
  local size=$1 n; shift
  while [ $# -gt 0 ]; do
    n=$(map_differing "$work/d3d11.png" "$2" $3 $4 $5 $6 $7 $8)
    check "Direct3D 11 mirrors the graph of $size $1 about its centre (differing: $n)" [ "$n" = 0 ]
    shift 8
  done
}
mirrors "odd size" across 164,258,197,283 -1 0 320 0 1 0 down 204,258,237,283 1 0 -80 0 -1 540 \
  "both ways" 244,258,277,283 -1 0 400 0 -1 540
# A graph of even size at whole positions, plain and mirrored across, down and both ways: the
# software renderer's triangles start at the texel edge past the mirrored side and draw no last
# row.
same "a graph of even size" 120,400,160,440 "${pairs[@]}"
# Direct3D 9 turns an even graph at a whole position about its centre half a pixel up and to the
# left: the graph 32 x 24 plain at (140, 420) on pixels 124 to 155 and 408 to 431, mirrored about
# (180, 420), (220, 420) and (260, 420) on its pixels mirrored.
n=$(mapped_differing "$work/d3d9.png" 164,408,196,432 "124 + floor(195.5 - X)" "Y")
check "d3d9 mirrors the even graph across (differing: $n)" [ "$n" = 0 ]
n=$(mapped_differing "$work/d3d9.png" 204,408,236,432 "124 + floor(X - 203.5)" "408 + floor(431.5 - Y)")
check "d3d9 mirrors the even graph down (differing: $n)" [ "$n" = 0 ]
n=$(mapped_differing "$work/d3d9.png" 244,408,276,432 "124 + floor(275.5 - X)" "408 + floor(431.5 - Y)")
check "d3d9 mirrors the even graph both ways (differing: $n)" [ "$n" = 0 ]
# On Direct3D 11 the 32 x 24 graph at whole points turns over about its exact centre: plain about
# (140, 420) it covers 124..155 and 408..431, and mirrored about 180, 220 and 260 it is that draw
# flipped.
mirrors "even size" across 164,408,196,432 -1 0 319 0 1 0 down 204,408,236,432 1 0 -80 0 -1 839 \
  "both ways" 244,408,276,432 -1 0 399 0 -1 839
e2e_report scenes_agree

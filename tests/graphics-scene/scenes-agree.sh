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
turned=255,137,305,203 quad=248,64,312,112 band2=0,240,320,400
n=$(differing "$work/software.png" "$work/d3d11.png" "$turned" "$band2")
check "the d3d11 scene equals the software scene within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/software.png" "$work/d3d9.png" "$turned" "$quad" "$band2")
check "the d3d9 scene equals the software scene within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/d3d11.png" "$work/d3d9.png" "$quad" "$band2")
check "the Direct3D 11 and Direct3D 9 scenes are equal within 2 per channel (differing: $n)" [ "$n" = 0 ]
# The second band. Text every renderer draws alike; thick lines across and down the two Direct3D
# renderers draw alike. Where renderers still part (the software renderer's thick bands reach one
# pixel further right and down; graphs placed at fractional positions and flipped; slanted thick
# lines, whose corners fall between pixels) the counts are printed for the record.
across=0,240,85,270 down=86,240,110,305 slanted=0,272,80,370 flips=120,255,320,290 text=115,295,320,400
for pair in "software d3d11" "software d3d9" "d3d11 d3d9"; do
  set -- $pair
  n=$(INSIDE=1 differing "$work/$1.png" "$work/$2.png" "$text")
  check "$1 and $2 draw text in three sizes and two faces alike (differing: $n)" [ "$n" = 0 ]
done
n=$(INSIDE=1 differing "$work/d3d11.png" "$work/d3d9.png" "$across" "$down")
check "the Direct3D 11 and Direct3D 9 thick lines across and down are equal (differing: $n)" [ "$n" = 0 ]
for pair in "software d3d11" "software d3d9" "d3d11 d3d9"; do
  set -- $pair
  echo "differing pixels, $1 against $2:" \
    "thick lines across and down $(INSIDE=1 differing "$work/$1.png" "$work/$2.png" "$across" "$down")," \
    "slanted lines $(INSIDE=1 differing "$work/$1.png" "$work/$2.png" "$slanted")," \
    "flipped graphs $(INSIDE=1 differing "$work/$1.png" "$work/$2.png" "$flips")"
done
e2e_report scenes_agree

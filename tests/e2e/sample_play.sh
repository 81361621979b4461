#!/usr/bin/env bash
# The sample game played as the run command ships it (the program beside a plain copy of sample/,
# no Game.ini, no test-play word) through the run command's own player script: the title settles
# with its greeting, Enter answers the opening, and then the title is gone and the field shows the
# party. No error window shows on the way, the self check writes its result where the game's
# folder keeps it, and the field drawn through Direct3D 11 (the default) equals the one software
# mode draws within the tolerance of the other renderer comparisons.
#   sample_play.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-play
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

pixel() { # file, x, y -> "red green blue"
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -type TrueColor txt:- 2>/dev/null | tail -1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
# The moon of the title's night sky, pale yellow.
moon_at() { local r g b; read -r r g b <<<"$(pixel "$1" 480 110)"; [ "${r:-0}" -gt 200 ] && [ "${g:-0}" -gt 200 ] && [ "${b:-0}" -gt 160 ]; }
# The nine-piece frame's light edge behind the greeting.
frame_edge_at() { local r g b; read -r r g b <<<"$(pixel "$1" 9 297)"; [ "${b:-0}" -gt 220 ] && [ "${r:-0}" -gt 200 ]; }

play() { # renderer, folder
  local overrides=$WINEDLLOVERRIDES
  case $1 in software) overrides="$overrides;d3d9,d3d11=d" ;; esac
  place_game "$2"
  WINEDLLOVERRIDES="$overrides" bash "$repo/tools/play-and-shoot.sh" "$2" "$work/title-$1.png" "$work/field-$1.png" \
    >"$work/play-$1.out" 2>&1
  local rc=$?
  check "$1: the field showed after Enter through the opening (player script ended with $rc)" [ "$rc" = 0 ]
  check "$1: the title showed its moon and the greeting's frame" bash -c "$(declare -f pixel moon_at frame_edge_at); moon_at '$work/title-$1.png' && frame_edge_at '$work/title-$1.png'"
  check "$1: after the opening the title's moon is gone" bash -c "$(declare -f pixel moon_at); ! moon_at '$work/field-$1.png'"
  check "$1: after the opening the greeting's frame is gone" bash -c "$(declare -f pixel frame_edge_at); ! frame_edge_at '$work/field-$1.png'"
  local r g b; read -r r g b <<<"$(pixel "$work/field-$1.png" 176 240)"
  check "$1: the player stands at the start in its blue coat (got $r $g $b)" [ "${b:-0}" -gt $(( ${r:-0} + 40 )) ]
  check "$1: no error window showed (Game_ErrorLog.txt: $(head -c 300 "$2/Game_ErrorLog.txt" 2>/dev/null))" \
    [ ! -e "$2/Game_ErrorLog.txt" ]
  check "$1: the self check wrote that all its checks passed" grep -qF "セルフチェック：すべて合格" "$2/Notes/self-check.txt"
  check "$1: the window shot is the game's" grep -q '^window: Sample Quest' "$work/play-$1.out"
  [ "$failures" = 0 ] || { echo "--- the player script said:"; cat "$work/play-$1.out"; }
}

play d3d11 "$work/d3d11"
play software "$work/software"

# The pond's water animates and is left out; the villager wanders on its own, so the frames may
# differ in the few tiles where it stood in one run or the other, nowhere else.
n=$(TILES=1 differing "$work/field-software.png" "$work/field-d3d11.png" 448,64,608,192)
few_tiles() { [ "$1" -ge 0 ] && [ "$1" -le 24 ]; }
check "the field on Direct3D 11 equals the software frame within 2 per channel but where the villager walks (tiles differing: $n)" \
  few_tiles "$n"
[ -n "${VD_KEEP_E2E:-}" ] && echo "the screenshots: $work"
e2e_report sample_play

#!/usr/bin/env bash
# The door's transition in software mode under the virtual display: the sample's Field sets the wipe
# graphic (dark on the left, light on the right) for its transitions, and a capture of the window
# taken while the player walks through the door shows the wipe half done: the left edge already
# shows the house, the right edge still the field. A plain fade mixes the two everywhere instead.
#   wipe.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-wipe

. "$(dirname "${BASH_SOURCE[0]}")/door-walk.sh"

d="$work/sample"; software_sample "$d" "$exe"
start_game "$d"
game_window 40
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  check "Enter through the opening shows the field" answer_opening "$id" 60
  door_walk "$id" "$work" "$d"
  reached=0; [ -e "$work/reached" ] && reached=1
  check "the player walked through the door" [ "$reached" = 1 ]
  for image in field house; do
    left_strip "$work/$image.png" "$work/$image-left.png"; right_strip "$work/$image.png" "$work/$image-right.png"
  done
  check "the house and the field differ at both edges" \
    [ "$(differing_strips "$work/field-left.png" "$work/house-left.png" 10%)" != 0 -a \
      "$(differing_strips "$work/field-right.png" "$work/house-right.png" 10%)" != 0 ]
  # Where the wipe has passed the new frame shows exactly; where it has not, the screen copy is
  # drawn through the graph at full weight, which may round a channel down by one.
  halfway=""
  # Only captures whose left strip is the house's pixel for pixel can pass the first test below:
  # they are picked in one process, the hundreds of captures before the wipe with them.
  for f in $(python3 - "$work/captures" "$(convert "$work/house-left.png" -depth 8 rgb:- | base64 -w0)" <<'PY'
import base64, glob, os, sys
strip = base64.b64decode(sys.argv[2])
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.rgb"))):
    with open(path, "rb") as f:
        band = f.read()
    if len(band) == 640 * 190 * 3 and b"".join(band[y * 1920:y * 1920 + 96] for y in range(190)) == strip:
        print(path)
PY
  ); do
    convert -size 640x190 -depth 8 "rgb:$f" "$work/capture.png" 2>/dev/null || continue
    left_strip "$work/capture.png" "$work/capture-left.png"; right_strip "$work/capture.png" "$work/capture-right.png"
    if [ "$(differing_strips "$work/capture-left.png" "$work/house-left.png" 0)" = 0 ] &&
       [ "$(differing_strips "$work/capture-right.png" "$work/field-right.png" 1%)" = 0 ]; then
      halfway=$f; cp "$work/capture.png" "$work/halfway.png"; break
    fi
  done
  check "a capture shows the house on the left and the field on the right ($(ls "$work/captures" | wc -l) captures)" \
    [ -n "$halfway" ]
  [ -n "$halfway" ] && [ -n "${VD_KEEP_E2E:-}" ] && echo "the half-done wipe: $work/halfway.png"
  close_window "$id"
fi
wait_game 30
e2e_report wipe

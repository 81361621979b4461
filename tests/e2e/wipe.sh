#!/usr/bin/env bash
# The door's transition in software mode under the virtual display: the sample's Field sets the wipe
# graphic (dark on the left, light on the right) for its transitions, and a capture of the window
# taken while the player walks through the door shows the wipe half done: the left edge already
# shows the house, the right edge still the field. A plain fade mixes the two everywhere instead.
#   wipe.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-wipe

log_has() { grep -aq -- "$2" "$1" 2>/dev/null; } # file, text
# The 32-pixel column strips at the two edges, above the message window.
left_strip() { convert "$1" -crop 32x190+0+0 +repage "$2"; }    # capture, strip PNG
right_strip() { convert "$1" -crop 32x190+608+0 +repage "$2"; } # capture, strip PNG
differing() { compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1; } # strip, strip, fuzz

d="$work/sample"; software_sample "$d" "$exe"
start_game "$d"
id=$(game_window 40)
check "the game window appears" [ -n "$id" ]
if [ -n "$id" ]; then
  check "Enter through the opening shows the field" answer_opening "$id" 60
  # The title's fade has ended once the edge strips hold still.
  for _ in $(seq 20); do
    xwd -silent -id "$id" | convert xwd:- "$work/a.png"; sleep 0.3; xwd -silent -id "$id" | convert xwd:- "$work/b.png"
    left_strip "$work/a.png" "$work/a-left.png"; left_strip "$work/b.png" "$work/b-left.png"
    [ "$(differing "$work/a-left.png" "$work/b-left.png" 0)" = 0 ] && break
  done
  mkdir -p "$work/captures"
  xwd -silent -id "$id" | convert xwd:- "$work/field.png"
  # The player walks east onto the door while the window is captured again and again; the last
  # 250 captures (five seconds) are kept.
  ( for k in $(seq 1000 2000); do
      xwd -silent -id "$id" >"$work/captures/$k.xwd"; rm -f "$work/captures/$((k - 250)).xwd"
      [ -e "$work/stop" ] && break
    done ) &
  capturing=$!
  reached=0
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown Right
    for _ in $(seq 150); do log_has "$d/Notes/map-check.txt" "Map check:" && { reached=1; break; }; sleep 0.1; done
    xdotool keyup Right
    [ "$reached" = 1 ] && break
  done
  # The house's check writes its report as the player arrives, while the wipe runs; the captures
  # go on for the rest of the wipe, which has ended once the right edge has left the field and
  # holds still (on a busy machine that takes longer than its second).
  wipe_ended() {
    xwd -silent -id "$id" | convert xwd:- "$work/a.png"; sleep 0.3; xwd -silent -id "$id" | convert xwd:- "$work/b.png"
    right_strip "$work/a.png" "$work/a-right.png"; right_strip "$work/b.png" "$work/b-right.png"
    [ "$(differing "$work/a-right.png" "$work/b-right.png" 0)" = 0 ] &&
      [ "$(differing "$work/field-right.png" "$work/b-right.png" 10%)" != 0 ]
  }
  right_strip "$work/field.png" "$work/field-right.png"
  [ "$reached" = 1 ] && wait_until 30 wipe_ended
  touch "$work/stop"
  wait "$capturing"
  check "the player walked through the door" [ "$reached" = 1 ]
  xwd -silent -id "$id" | convert xwd:- "$work/house.png"
  for image in field house; do
    left_strip "$work/$image.png" "$work/$image-left.png"; right_strip "$work/$image.png" "$work/$image-right.png"
  done
  check "the house and the field differ at both edges" \
    [ "$(differing "$work/field-left.png" "$work/house-left.png" 10%)" != 0 -a \
      "$(differing "$work/field-right.png" "$work/house-right.png" 10%)" != 0 ]
  # Where the wipe has passed the new frame shows exactly; where it has not, the screen copy is
  # drawn through the graph at full weight, which may round a channel down by one.
  halfway=""
  for f in "$work"/captures/*.xwd; do
    convert "xwd:$f" "$work/capture.png" 2>/dev/null || continue
    left_strip "$work/capture.png" "$work/capture-left.png"; right_strip "$work/capture.png" "$work/capture-right.png"
    if [ "$(differing "$work/capture-left.png" "$work/house-left.png" 0)" = 0 ] &&
       [ "$(differing "$work/capture-right.png" "$work/field-right.png" 1%)" = 0 ]; then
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

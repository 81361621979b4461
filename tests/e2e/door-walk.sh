# Shared by the scripts that watch the sample's door transition: sourced after e2e-lib.sh, not run.
# door_walk plays the sample in a folder already started (the game window's id in $1) up to the
# door east of the start and through it, capturing the window all the while; it leaves in the
# folder given ($2): field.png (the field before the door), house.png (the house after the
# transition), captures/*.rgb (the last ten seconds of captures of the band above the message
# window, 640 x 190 raw RGB, numbered in order) and the file reached when the player got through
# the door.

# The 32-pixel column strips at the two edges, above the message window.
left_strip() { convert "$1" -crop 32x190+0+0 +repage "$2"; }    # capture, strip PNG
right_strip() { convert "$1" -crop 32x190+608+0 +repage "$2"; } # capture, strip PNG
differing_strips() { compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1; } # strip, strip, fuzz

door_walk() { # window id, output folder, game folder
  local id=$1 out=$2 game=$3 capturing reached=0
  mkdir -p "$out/captures"
  # The title's fade has ended once the edge strips hold still (door_frames.py: two captures 0.3 s
  # apart).
  for _ in $(seq 20); do
    python3 "$e2e_here/door_frames.py" still "$id" left "$out/b-left.png" && break
  done
  shoot "$id" "$out/field.png"
  # The player walks east onto the door while the band above the message window (all the
  # transition's checks read) is captured again and again; the last 250 captures (ten seconds, more
  # on a loaded machine) are kept.
  rm -f "$out/stop"
  python3 "$e2e_here/band_captures.py" "$id" "$out/captures" "$out/stop" 190 250 &
  capturing=$!
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown Right
    for _ in $(seq 150); do grep -aq -- "Map check:" "$game/Notes/map-check.txt" 2>/dev/null && { reached=1; break; }; nap 0.1; done
    xdotool keyup Right
    [ "$reached" = 1 ] && break
  done
  # The house's check writes its report as the player arrives, while the wipe runs; the captures
  # go on for the rest of the wipe, which has ended once the right edge has left the field and
  # holds still (on a busy machine that takes longer than its second).
  wipe_ended() {
    python3 "$e2e_here/door_frames.py" still "$id" right "$out/b-right.png" &&
      [ "$(differing_strips "$out/field-right.png" "$out/b-right.png" 10%)" != 0 ]
  }
  right_strip "$out/field.png" "$out/field-right.png"
  [ "$reached" = 1 ] && wait_until 30 wipe_ended
  touch "$out/stop"
  wait "$capturing"
  [ "$reached" = 1 ] && touch "$out/reached"
  shoot "$id" "$out/house.png"
}

# The light edge of the nine-piece frame the sample's messages stand on (the title's greeting and
# the map's messages alike), at its top left corner.
message_frame_at() { # PNG file
  local rgb; rgb=$(convert "$1" -crop 1x1+9+297 +repage -depth 8 txt:- 2>/dev/null | tail -1 |
    sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
  local r g b; read -r r g b <<<"$rgb"
  [ "${b:-0}" -gt 220 ] && [ "${r:-0}" -gt 200 ]
}
# After door_walk: Enter answers the house's report, the player walks up to the bookcase and looks
# at it; bookcase.png (in the output folder) is its message, once the game has counted the visit.
bookcase_visit() { # window id, output folder, game folder
  local id=$1 out=$2 game=$3 try
  press "$id" Return; nap 1
  # The party walks at the game's frame rate, which a loaded machine lowers: where Up held for a
  # moment did not bring it to the bookcase, Up is held again (the bookcase stops the walk) before
  # the next Enter.
  for try in 1 2 3; do
    xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool keydown Up; nap 1.2; xdotool keyup Up
    press "$id" Return
    file_text "$game/Notes/visit.txt" 1 $(( try == 3 ? 30 : 10 )) >/dev/null && break
  done
  [ -s "$game/Notes/visit.txt" ] || return 1
  nap 2
  shoot "$id" "$out/bookcase.png"
}

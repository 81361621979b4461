# Sourced by the scripts that play the sample game through its opening: not run.
# The sample's field shows once the opening has ended: its border trees stand along the left edge
# of the window, where the title shows its night sky.
# The title fades in over the field, so the field also shows for a moment before the title: whoever
# waits for the field after the opening first waits for the title.
sample_left_edge() { # window id -> "red green blue", the mean of the left edge
  xwd -silent -id "$1" 2>/dev/null | convert xwd:- -crop 32x352+0+64 +repage -scale '1x1!' -depth 8 txt:- 2>/dev/null |
    tail -1 | sed -n 's/^[^(]*(\([0-9]*\)[.0-9]*,\([0-9]*\)[.0-9]*,\([0-9]*\).*/\1 \2 \3/p'
}
sample_field_shows() { # window id
  local r g b
  read -r r g b <<<"$(sample_left_edge "$1")"
  [ -n "${b:-}" ] && [ "$g" -gt $(( r + 30 )) ] && [ "$g" -gt $(( b + 30 )) ]
}
sample_title_shows() { # window id
  local r g b
  read -r r g b <<<"$(sample_left_edge "$1")"
  [ -n "${b:-}" ] && [ "$b" -gt $(( r + 40 )) ] && [ "$b" -gt $(( g + 30 )) ]
}

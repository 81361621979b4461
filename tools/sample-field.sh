# Sourced by the scripts that play the sample game through its opening: not run.
# The sample's field shows once the opening has ended: its border trees stand along the left edge
# of the window, where the title shows its night sky.
sample_field_shows() { # window id
  local r g b
  read -r r g b <<<"$(xwd -silent -id "$1" 2>/dev/null | convert xwd:- -crop 32x352+0+64 +repage -scale '1x1!' -depth 8 txt:- 2>/dev/null |
    tail -1 | sed -n 's/^[^(]*(\([0-9]*\)[.0-9]*,\([0-9]*\)[.0-9]*,\([0-9]*\).*/\1 \2 \3/p')"
  [ -n "${b:-}" ] && [ "$g" -gt $(( r + 30 )) ] && [ "$g" -gt $(( b + 30 )) ]
}

#!/usr/bin/env bash
# Plays the sample game in a folder under the current (virtual) display: once the title has settled
# with its greeting a screenshot of the game window is saved; with a second file named, Enter is
# pressed through the opening until the field shows and has settled, and a second screenshot is saved.
# Then the game is closed.
#   play-and-shoot.sh FOLDER TITLE.png [FIELD.png]
# Ends with 1 when the window does not appear or the field does not show within a minute.
set -u
folder=$1 shot=$2 field_shot=${3:-}
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
. "$(dirname "${BASH_SOURCE[0]}")/sample-field.sh"
vd_wine_prefix
(cd "$folder" && exec "$VD_WINE" Game.exe >"$folder/wine.out" 2>&1) &
pid=$!
id=""
for _ in $(seq 300); do
  id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -z "$id" ] && id=$(xdotool search --name 'F4:' 2>/dev/null | head -1)
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$id" ]; then
  echo "the game window did not appear; Game.exe said:"; cat "$folder/wine.out"
  wait "$pid"; exit 1
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/play-and-shoot.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
capture() { xwd -silent -id "$id" 2>/dev/null | convert xwd:- "$@" 2>/dev/null; } # convert arguments, output
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" = 0 ]; }
# Waits until two captures of the part a moment apart are equal and not of one colour (a window
# still black, or a fade that has not begun); "+" for the whole window. The key-wait cursor blinks:
# its place is blanked.
settle() { # part ("WxH+X+Y" or +), seconds
  local crop=() blank=(-fill black -draw "rectangle 296,428 344,468")
  [ "$1" = + ] || crop=(-crop "$1" +repage)
  for _ in $(seq $(( $2 * 2 ))); do
    capture "${blank[@]}" "${crop[@]}" "$tmp/a.png"; sleep 0.5; capture "${blank[@]}" "${crop[@]}" "$tmp/b.png"
    [ "$(convert "$tmp/b.png" -format '%[fx:standard_deviation > 0]' info: 2>/dev/null)" = 1 ] || continue
    same "$tmp/a.png" "$tmp/b.png" && return 0
  done
  return 1
}
# An error reported at start waits in its error window for a key; once it is closed the game goes on.
# It shows within moments of the window or not at all: a watcher answers it while the title
# settles, where waiting for it held every start without one for 3 s.
(
  for _ in $(seq 30); do [ -s "$folder/Game_ErrorLog.txt" ] && break; sleep 0.1; done
  if [ -s "$folder/Game_ErrorLog.txt" ]; then
    echo "the game reported an error (Game_ErrorLog.txt):"; cat "$folder/Game_ErrorLog.txt"
    sleep 0.5
    xdotool windowfocus --sync "$id" 2>/dev/null; xdotool keydown Return; sleep 0.2; xdotool keyup Return
  fi
) &
watcher=$!
status=0
settle + 30 || echo "the title did not settle within 30 s"
# The title's shot waits for the watcher: a title settled behind an error window is shot again.
wait "$watcher"
[ -s "$folder/Game_ErrorLog.txt" ] && { settle + 30 || echo "the title did not settle within 30 s"; }
xwd -silent -id "$id" | convert xwd:- "$shot"
echo "window: $(xwininfo -id "$id" | awk -F'"' '/Window id/{print $2}')"
if [ -n "$field_shot" ]; then
  # Enter answers each window of the opening as it comes; the game reads the keyboard once a
  # frame, so a key is held long enough to be seen.
  shown=0
  for _ in $(seq 60); do
    if sample_field_shows "$id"; then shown=1; break; fi
    xdotool windowfocus --sync "$id" 2>/dev/null; xdotool keydown Return; sleep 0.2; xdotool keyup Return
    sleep 0.8
  done
  if [ "$shown" = 0 ]; then
    echo "the field did not show within a minute of Enter"; status=1
  elif ! settle 32x352+0+64 30; then
    echo "the field did not settle within 30 s"; status=1
  fi
  xwd -silent -id "$id" | convert xwd:- "$field_shot"
fi
xdotool windowfocus --sync "$id" 2>/dev/null; xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill "$pid" 2>/dev/null
wait "$pid"
exit "$status"

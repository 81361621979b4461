#!/usr/bin/env bash
# Plays a game folder for a few seconds under the current (virtual) display, saves a screenshot of
# the game window and closes the game: play-and-shoot.sh FOLDER OUTPUT.png
set -u
folder=$1 shot=$2
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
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
# A game that reports an error at start waits in its error window for a key; once it is closed the
# game goes on. (The sample reports none: it opens with its greeting over the title.)
for _ in $(seq 30); do [ -s "$folder/Game_ErrorLog.txt" ] && break; sleep 0.1; done
if [ -s "$folder/Game_ErrorLog.txt" ]; then
  sleep 0.5
  xdotool windowfocus --sync "$id" 2>/dev/null; xdotool keydown Return; sleep 0.2; xdotool keyup Return
fi
sleep 3
xwd -silent -id "$id" | convert xwd:- "$shot"
echo "window: $(xwininfo -id "$id" | awk -F'"' '/Window id/{print $2}')"
xdotool windowfocus --sync "$id" 2>/dev/null; xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill "$pid" 2>/dev/null
wait "$pid"

#!/usr/bin/env bash
# Plays a Theora movie with a Vorbis track into a graph while the sound server's float sink is
# recorded: the recording carries the movie's 440 Hz tone, and a once movie ends by itself.
set -u
driver=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-movie
[ -n "${PULSE_SERVER:-}" ] || { echo "needs the sound server (run under tools/test-env.sh)"; exit 1; }

pactl load-module module-null-sink sink_name=floatsink rate=48000 format=float32le >/dev/null
pactl set-default-sink floatsink
wpath() { echo "Z:${1//\//\\}"; }
"$VD_WINE" "$driver" write "$(wpath "$work/movie.ogv")" >/dev/null 2>&1
record_start "$work/movie.raw"
# The 3-second movie is played until it ends; the limit only stops a movie that never does.
(cd "$work" && "$VD_WINE" "$driver" play "$(wpath "$work/movie.ogv")" 60000 >"$work/movie.out" 2>&1 </dev/null)
record_stop

check "the movie opens as a graph" grep -q "^graph: made" "$work/movie.out"
check "the once movie has ended ($(grep '^played for' "$work/movie.out"))" grep -q "^playing: 0" "$work/movie.out"
check "the recording carries the movie's 440 Hz tone" python3 "$e2e_here/sound_check.py" tone "$work/movie.raw" 440 2.5
e2e_report movie

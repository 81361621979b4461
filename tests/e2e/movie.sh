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
parec -d floatsink.monitor --format=float32le --rate=48000 --channels=2 --latency-msec=20 >"$work/movie.raw" &
rec=$!
sleep 1
(cd "$work" && "$VD_WINE" "$driver" play "$(wpath "$work/movie.ogv")" 3600 >"$work/movie.out" 2>&1 </dev/null)
sleep 1
kill "$rec"; wait "$rec" 2>/dev/null

check "the movie opens as a graph" grep -q "^graph: made" "$work/movie.out"
check "the once movie has ended" grep -q "^playing: 0" "$work/movie.out"
check "the recording carries the movie's 440 Hz tone" python3 "$e2e_here/sound_check.py" tone "$work/movie.raw" 440 2.5
e2e_report movie

#!/usr/bin/env bash
# Plays sounds through the library while the sound server's float sink is recorded, and checks
# the recordings sample for sample: WASAPI output, 16- and 32-bit samples, volume curves, loop
# points from "smpl", loop texts and Vorbis tags, a stream that ends and plays again, and a sine
# through DirectSound, through WASAPI asked for exclusive mode, and through waveOut and XAudio2.
set -u
driver=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-sound
checker="$e2e_here/sound_check.py"
[ -n "${PULSE_SERVER:-}" ] || { echo "needs the sound server (run under tools/test-env.sh)"; exit 1; }

# A sink that keeps the float output as written; the recording runs before the driver starts and
# stops a little late (in recorded sound), with a short latency so the end is not lost.
pactl load-module module-null-sink sink_name=floatsink rate=48000 format=float32le >/dev/null
pactl set-default-sink floatsink
python3 "$checker" make "$work"
wpath() { echo "Z:${1//\//\\}"; }
# The Vorbis fixture is made while the first steps play.
( "$VD_WINE" "$driver" makevorbis "$(wpath "$work/tagged.ogg")" 30000 8000 12000 >/dev/null 2>&1
  "$VD_WINE" "$driver" decode "$(wpath "$work/tagged.ogg")" "$(wpath "$work/tagged.pcm")" >/dev/null 2>&1 ) &
vorbis_fixture=$!

# The driver plays every step in one process: one start of Wine, and one start of each output,
# each step begun by a line on its input once the recording can take it. The recording runs
# through the series and is cut into one piece a step, each with what the driver printed for it.
names=() steps=()
step() { # name, the driver's step (switches, command, arguments)
  names+=("$1"); shift
  [ ${#steps[@]} = 0 ] || steps+=(--)
  steps+=("$@")
}
# The driver's lines end in CR LF.
step_ended() { grep -qE "^step end: $1"$'\r'"?\$" "$work/series.out" 2>/dev/null; } # step number
output_is() { grep -q "^output: $2" "$work/$1.out"; }

# The index-coded WAVE, its twins of 32-bit samples, whose upper two bytes are its samples and
# whose lower two hold noise (the plain format through the library's WAVE decoder, the extensible
# one through the platform's), and the WAVE again at volume 128 on each curve. Each plays to its
# end before the next starts.
step coded plays 500 "$(wpath "$work/coded.wav")" "$(wpath "$work/coded32.wav")" "$(wpath "$work/coded32x.wav")" \
  volume=128 "$(wpath "$work/coded.wav")" curve=1 "$(wpath "$work/coded.wav")"
# The plays are no shorter than their checks need on a loaded machine: at load 85 a stream
# sounded 0.36 s of a 1.2 s play, and a sine 1.02 s of a 1.8 s one, the check asking for 1 s.
step smpl play "$(wpath "$work/smpl.wav")" 2500
step text play "$(wpath "$work/text.wav")" 2000
step vorbis play "$(wpath "$work/tagged.ogg")" 2000
step replay --stream replay "$(wpath "$work/coded.wav")" 1600
step directsound --directsound play "$(wpath "$work/sine.wav")" 2200
step exclusive --exclusive play "$(wpath "$work/sine.wav")" 2200
step waveout --waveout play "$(wpath "$work/sine.wav")" 2200
step xaudio2 --xaudio2 play "$(wpath "$work/sine.wav")" 2200

record_start "$work/series.raw"
exec {go}> >(cd "$work" && exec "$VD_WINE" "$driver" series "${steps[@]}" >"$work/series.out" 2>&1)
series_pid=$!
for k in "${!names[@]}"; do
  [ "${names[$k]}" != vorbis ] || wait "$vorbis_fixture"
  from=$(record_size)
  echo go >&"$go"
  # A step that never ends (the driver gone or stuck) leaves its piece to the checks.
  until=$((SECONDS + 60))
  until step_ended $((k + 1)) || ! kill -0 "$series_pid" 2>/dev/null || [ "$SECONDS" -ge "$until" ]; do
    nap 0.05
  done
  # The recorder may lag the sink: the piece is cut once it holds what the sink played by now.
  ended=$(now_us) until=$((SECONDS + 30))
  until record_caught_up "$ended" || [ "$SECONDS" -ge "$until" ]; do nap 0.05; done
  record_piece "$work/${names[$k]}.raw" "$from"
  sed -n "/^step: $((k + 1))\r\?\$/,/^step end: $((k + 1))\r\?\$/p" "$work/series.out" >"$work/${names[$k]}.out"
done
exec {go}>&-
wait_pid "$series_pid" 30
record_stop now

coded_play() { python3 "$checker" exact "$work/coded.raw" levels:0,-1496,-299 --plays 5 --play "$@"; } # k, db:level
check "WASAPI opens on the sound server" output_is coded wasapi
check "an index-coded WAVE plays sample for sample" coded_play 1
check "its twin of 32-bit samples plays as its 16-bit samples" coded_play 2
check "its twin in the extensible format plays as its 16-bit samples" coded_play 3
check "volume 128 is -14.96 dB (x0.178649)" coded_play 4 db:-1496
check "volume 128 on the alternative curve is -2.99 dB (x0.708761)" coded_play 5 db:-299

check "the smpl loop jumps from 35999 back to 12000" python3 "$checker" jump "$work/smpl.raw" 35999 12000
check "the loop text jumps from 15999 back to 6000" python3 "$checker" jump "$work/text.raw" 15999 6000

check "Vorbis loop tags make a stream" grep -q "^kind: stream" "$work/vorbis.out"
check "the Vorbis loop end is followed by its loop start" python3 "$checker" follows "$work/vorbis.raw" \
  "$work/tagged.pcm" 20000 8000

check "a file stream ends" grep -q "^ended: 1" "$work/replay.out"
check "the ended stream plays whole twice" python3 "$checker" exact "$work/replay.raw" --twice

check "the switch opens DirectSound" output_is directsound directsound
check "a 1 kHz sine at half scale through DirectSound" python3 "$checker" sine "$work/directsound.raw" 1000 0.5

check "the exclusive-mode switch opens WASAPI exclusively or falls back to shared mode" output_is exclusive wasapi
check "a 1 kHz sine at half scale through WASAPI asked for exclusive mode" \
  python3 "$checker" sine "$work/exclusive.raw" 1000 0.5

check "the switch opens waveOut" output_is waveout waveout
check "a 1 kHz sine at half scale through waveOut" python3 "$checker" sine "$work/waveout.raw" 1000 0.5

check "the switch opens XAudio2" output_is xaudio2 xaudio2
check "a 1 kHz sine at half scale through XAudio2" python3 "$checker" sine "$work/xaudio2.raw" 1000 0.5
[ "$failures" = 0 ] || { echo "--- the driver's output"; cat "$work/series.out"; }

e2e_report sound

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
# stops once it holds what the sink played by the driver's end (record_stop), with a short latency
# so the end is not lost.
pactl load-module module-null-sink sink_name=floatsink rate=48000 format=float32le >/dev/null
pactl set-default-sink floatsink
python3 "$checker" make "$work"
wpath() { echo "Z:${1//\//\\}"; }
record() { # name, driver arguments...
  local name=$1; shift
  record_start "$work/$name.raw"
  (cd "$work" && "$VD_WINE" "$driver" "$@" >"$work/$name.out" 2>&1 </dev/null)
  record_stop
}
output_is() { grep -q "^output: $2" "$work/$1.out"; }

# The index-coded WAVE, its twins of 32-bit samples, whose upper two bytes are its samples and
# whose lower two hold noise (the plain format through the library's WAVE decoder, the extensible
# one through the platform's), and the WAVE again at volume 128 on each curve. Each plays to its
# end before the next starts.
record coded plays 500 "$(wpath "$work/coded.wav")" "$(wpath "$work/coded32.wav")" "$(wpath "$work/coded32x.wav")" \
  volume=128 "$(wpath "$work/coded.wav")" curve=1 "$(wpath "$work/coded.wav")"
coded_play() { python3 "$checker" exact "$work/coded.raw" levels:0,-1496,-299 --plays 5 --play "$@"; } # k, db:level
check "WASAPI opens on the sound server" output_is coded wasapi
check "an index-coded WAVE plays sample for sample" coded_play 1
check "its twin of 32-bit samples plays as its 16-bit samples" coded_play 2
check "its twin in the extensible format plays as its 16-bit samples" coded_play 3
check "volume 128 is -14.96 dB (x0.178649)" coded_play 4 db:-1496
check "volume 128 on the alternative curve is -2.99 dB (x0.708761)" coded_play 5 db:-299

record smpl play "$(wpath "$work/smpl.wav")" 2500
check "the smpl loop jumps from 35999 back to 12000" python3 "$checker" jump "$work/smpl.raw" 35999 12000
record text play "$(wpath "$work/text.wav")" 2000
check "the loop text jumps from 15999 back to 6000" python3 "$checker" jump "$work/text.raw" 15999 6000

"$VD_WINE" "$driver" makevorbis "$(wpath "$work/tagged.ogg")" 30000 8000 12000 >/dev/null 2>&1
"$VD_WINE" "$driver" decode "$(wpath "$work/tagged.ogg")" "$(wpath "$work/tagged.pcm")" >/dev/null 2>&1
record vorbis play "$(wpath "$work/tagged.ogg")" 2000
check "Vorbis loop tags make a stream" grep -q "^kind: stream" "$work/vorbis.out"
check "the Vorbis loop end is followed by its loop start" python3 "$checker" follows "$work/vorbis.raw" \
  "$work/tagged.pcm" 20000 8000

record replay --stream replay "$(wpath "$work/coded.wav")" 1600
check "a file stream ends" grep -q "^ended: 1" "$work/replay.out"
check "the ended stream plays whole twice" python3 "$checker" exact "$work/replay.raw" --twice

record directsound --directsound play "$(wpath "$work/sine.wav")" 2200
check "the switch opens DirectSound" output_is directsound directsound
check "a 1 kHz sine at half scale through DirectSound" python3 "$checker" sine "$work/directsound.raw" 1000 0.5

record exclusive --exclusive play "$(wpath "$work/sine.wav")" 2200
check "the exclusive-mode switch opens WASAPI exclusively or falls back to shared mode" output_is exclusive wasapi
check "a 1 kHz sine at half scale through WASAPI asked for exclusive mode" \
  python3 "$checker" sine "$work/exclusive.raw" 1000 0.5

record waveout --waveout play "$(wpath "$work/sine.wav")" 2200
check "the switch opens waveOut" output_is waveout waveout
check "a 1 kHz sine at half scale through waveOut" python3 "$checker" sine "$work/waveout.raw" 1000 0.5

record xaudio2 --xaudio2 play "$(wpath "$work/sine.wav")" 2200
check "the switch opens XAudio2" output_is xaudio2 xaudio2
check "a 1 kHz sine at half scale through XAudio2" python3 "$checker" sine "$work/xaudio2.raw" 1000 0.5

e2e_report sound

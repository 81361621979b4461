#!/usr/bin/env bash
# The sample game's title music, recorded from the sound server's float sink: it is heard, and at
# its loop end it goes on with its loop start; two copies of other basic-data versions play it on
# their own volume curves. Then a copy of the sample whose title music is a
# MIDI file runs with the logging MIDI library beside Game.exe, which writes down every call.
set -u
exe=$1 driver=$2 midi_library=$3
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-music
checker="$e2e_here/sound_check.py"
[ -n "${PULSE_SERVER:-}" ] || { echo "needs the sound server (run under tools/test-env.sh)"; exit 1; }
wpath() { echo "Z:${1//\//\\}"; }
# Runs the game in the folder, lets the self check's report go, plays for a while and closes.
play_for() { # folder, seconds, description
  start_game "$1"
  local id; id=$(find_window "^Sample Quest.*$" 40)
  check "$3 starts" [ -n "$id" ]
  [ -n "$id" ] || return
  dismiss_error_window "$id" "$1"
  sleep "$2"
  close_window "$id"
  wait_game 30
}

# Plays the game in the folder as play_for does while the float sink is recorded into the file,
# with a second of recorded sound before the game starts and after it ended.
record_game() { # folder, seconds, description, recording
  record_start "$4"
  play_for "$1" "$2" "$3"
  record_stop
}

pactl load-module module-null-sink sink_name=floatsink rate=48000 format=float32le >/dev/null
pactl set-default-sink floatsink

# The loop tags of the kept title music: LOOPSTART and LOOPLENGTH in samples.
ogg="$repo/sample/Data/BGM/Title.ogg"
loop_start=$(grep -ao 'LOOPSTART=[0-9]*' "$ogg" | cut -d= -f2)
loop_length=$(grep -ao 'LOOPLENGTH=[0-9]*' "$ogg" | cut -d= -f2)
"$VD_WINE" "$driver" decode "$(wpath "$ogg")" "$(wpath "$work/title.pcm")" >/dev/null 2>&1

d="$work/game"
mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
record_game "$d" 5 "the sample game" "$work/title.raw"
check "the title music is heard" python3 -c "
import struct, sys
raw = open('$work/title.raw', 'rb').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw[:len(raw) // 4 * 4])
sys.exit(0 if sum(1 for v in values if abs(v) > 0.01) > 48000 else 1)"
check "at its loop end the title music goes on with its loop start" \
  python3 "$checker" follows "$work/title.raw" "$work/title.pcm" $((loop_start + loop_length)) "$loop_start"

# The volume curve follows the basic data's version word: a game of version 210 or less plays on the
# gentler curve (factor 10), a later one on the steep curve (factor 50). Both copies play their
# title music at the library's volume 50 (the older games' volume scale is 1, the later ones' 2.5).
for curve in "210 50 0.44310 gentle" "311 20 0.01702 steep"; do
  read -r version volume gain name <<<"$curve"
  c="$work/version$version"
  mkdir -p "$c"; cp "$exe" "$c/Game.exe"
  python3 "$repo/tools/make-sample-game.py" --out "$c/Data" --data-version "$version" --title-volume "$volume" >/dev/null
  record_game "$c" 6 "the copy of version $version" "$work/version$version.raw"
  check "volume 50 in a game of version $version is on the $name curve (x$gain)" \
    python3 "$checker" level "$work/version$version.raw" "$work/title.pcm" "$gain"
done

# The MIDI copy: the library is found beside the executable and logs to the file named here.
m="$work/midi"
mkdir -p "$m"; cp "$exe" "$m/Game.exe"; cp "$midi_library" "$m/GuruGuruSMF4.dll"
python3 "$repo/tools/make-sample-game.py" --midi --out "$m/Data" >/dev/null
export MIDI_CALL_LOG="$(wpath "$work/midi-calls.txt")"
play_for "$m" 2 "the MIDI copy"
log="$work/midi-calls.txt"
size=$(stat -c %s "$m/Data/BGM/Title.mid")
expected="GGS4OpenDevice(-1, 0)
GGS4AddListFromMemory(MThd, $size, 1, 2)
GGS4SetMasterVolume(-127)
GGS4SetMasterTempo(1.00)
GGS4Play(1, 2, 0, 0, 0)"
check "the MIDI calls start with the device, the list and the play of key 2" \
  [ "$(tr -d '\r' <"$log" | grep -v '^GGS4SetMasterVolume(-1[0-9])$' | head -5)" = "$expected" ]
check "the fade-in raises the master volume to the title's volume" grep -q '^GGS4SetMasterVolume(-12)' "$log"
check "at shutdown the list is cleared" [ "$(tr -d '\r' <"$log" | tail -1)" = "GGS4ClearList()" ]
[ "$failures" = 0 ] || { echo "--- MIDI calls"; cat "$log"; }

e2e_report music

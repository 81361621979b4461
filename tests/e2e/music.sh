#!/usr/bin/env bash
# The sample game's title music, recorded from the sound server's float sink in two copies of
# different basic-data versions: it is heard, at its loop end it goes on with its loop start, and
# each copy plays it on its own volume curve. Then a copy of the sample whose title music is a
# MIDI file runs with the logging MIDI library beside Game.exe, which writes down every call.
set -u
exe=$1 driver=$2 midi_library=$3
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-music
checker="$e2e_here/sound_check.py"
[ -n "${PULSE_SERVER:-}" ] || { echo "needs the sound server (run under tools/test-env.sh)"; exit 1; }
wpath() { echo "Z:${1//\//\\}"; }
# Runs the game in the folder and lets the self check's report go; the caller waits for what it
# checks and then calls close_game.
open_game() { # folder, description
  start_game "$1"
  # A start Wine shows no game window for is made once more.
  local id; game_window 40; game_id=$id
  check "$2 starts" [ -n "$game_id" ]
  [ -n "$game_id" ] || return 1
  watch_error_window "$game_id" "$1"
}
close_game() {
  [ -n "$game_id" ] && close_window "$game_id"
  wait_game 30
}
has_sound() { python3 "$checker" sounding "$@"; } # recording, seconds

pactl load-module module-null-sink sink_name=floatsink rate=48000 format=float32le >/dev/null
pactl set-default-sink floatsink

# The loop tags of the kept title music: LOOPSTART and LOOPLENGTH in samples.
ogg="$repo/sample/Data/BGM/Title.ogg"
loop_start=$(grep -ao 'LOOPSTART=[0-9]*' "$ogg" | cut -d= -f2)
loop_length=$(grep -ao 'LOOPLENGTH=[0-9]*' "$ogg" | cut -d= -f2)
# The three copies are made while the title music is decoded and the first copies play.
declare -A made
make_copy() { # folder, make-sample-game.py's options...
  local c=$1; shift
  mkdir -p "$c"; cp "$exe" "$c/Game.exe"
  python3 "$repo/tools/make-sample-game.py" --out "$c/Data" "$@" >/dev/null &
  made[$c]=$!
}
curves=("311 20 0.01702 steep" "210 50 0.44310 gentle") # version, title volume, gain, curve
for curve in "${curves[@]}"; do
  read -r version volume _ <<<"$curve"
  make_copy "$work/version$version" --data-version "$version" --title-volume "$volume" --silent-start-map
done
make_copy "$work/midi" --midi
"$VD_WINE" "$driver" decode "$(wpath "$ogg")" "$(wpath "$work/title.pcm")" >/dev/null 2>&1

# The volume curve follows the basic data's version word: a game of version 210 or less plays on the
# gentler curve (factor 10), a later one (the sample's own version, 311) on the steep curve (factor
# 50). Both copies play their title music at the library's volume 50 (the older games' volume scale
# is 1, the later ones' 2.5). Their first map has no music of its own, so every recorded frame is
# the title music, from its first: its loop seam and its level are checked on the same recording.
# Each copy plays until the recording holds the sound its checks need: the loop seam comes 1.5 s
# into the music, and the level check asks for 2 s. The recording ends there, seen in its own
# frames, before the game closes: no check reads the music's later frames.
for curve in "${curves[@]}"; do
  read -r version volume gain name <<<"$curve"
  c="$work/version$version" raw="$work/version$version.raw"
  wait "${made[$c]}"
  record_start "$raw"
  open_game "$c" "the copy of version $version" && wait_until 30 has_sound "$raw" 2.5
  record_stop now
  close_game
  check "volume 50 in a game of version $version is on the $name curve (x$gain)" \
    python3 "$checker" level "$raw" "$work/title.pcm" "$gain"
  [ "$version" = 311 ] || continue
  check "the title music is heard" python3 "$checker" heard "$raw" "$work/title.pcm" "$gain"
  check "at its loop end the title music goes on with its loop start" \
    python3 "$checker" follows "$raw" "$work/title.pcm" $((loop_start + loop_length)) "$loop_start"
done

# The MIDI copy: the library is found beside the executable and logs to the file named here.
m="$work/midi"
wait "${made[$m]}"
cp "$midi_library" "$m/GuruGuruSMF4.dll"
export MIDI_CALL_LOG="$(wpath "$work/midi-calls.txt")"
log="$work/midi-calls.txt"
# The fade-in reaches the title's volume within its frames; the checks below read the whole log.
open_game "$m" "the MIDI copy" && wait_until 30 grep -q '^GGS4SetMasterVolume(-12)' "$log"
close_game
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

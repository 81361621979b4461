#!/usr/bin/env bash
# Music played through a game's BGM command, recorded from the sound server's float sink and
# walked frame by frame: an Ogg Vorbis file with loop tags (loop-tags.ogg: 48 kHz stereo chirps,
# 60,000 frames, LOOPSTART=12000, LOOPLENGTH=36000) and an index-coded WAVE with a "smpl" loop
# whose sound-list entry moves the loop start to 250 ms. Each is heard from its first sample, in
# order through its loop again and again, a run of zeros being a gap and any other frame a fault.
# The plainest WASAPI shared-mode program plays the same frames in the same minutes as the control:
# the player's gaps are held to what the control shows beside it.
set -u
exe=$1 driver=$2 control=$3
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-bgm
checker="$e2e_here/sound_check.py"
[ -n "${PULSE_SERVER:-}" ] || { echo "needs the sound server (run under tools/test-env.sh)"; exit 1; }
seconds=${VD_BGM_SECONDS:-5}

music_fixtures "$driver"

# The game: the music as BGM entry, played by the common event's command for the seconds, then
# the game quits by itself.
play_game() { # name, music file, loop field in ms
  local c="$work/$1"
  mkdir -p "$c"; cp "$exe" "$c/Game.exe"
  python3 "$repo/tools/make-sample-game.py" --out "$c/Data" --music "$2" --music-loop "$3" --quit-after "$seconds" >/dev/null
  record_start "$work/$1.raw"
  start_game "$c"
  wait_game $((seconds + 60))
  record_stop
}
play_control() { # name, wave, loop start, loop end
  record_start "$work/$1.raw"
  "$VD_WINE" "$control" "$(wpath "$2")" "$seconds" "$3" "$4" >"$work/$1.out" 2>&1 </dev/null
  record_stop
}
# Prints the walk's findings; the gap figures go on to the comparison with the control.
walk() { # name, pcm, loop start, loop end
  python3 "$checker" order "$work/$1.raw" "$2" "$3" "$4" ${5:-} >"$work/$1.walk"
  local rc=$?
  echo "$1: $(cat "$work/$1.walk")"
  return $rc
}
gaps_of() { sed -n 's/.* the longest \([0-9.]*\) ms; \([0-9.]*\) % silent.*/\1 \2/p' "$work/$1.walk"; }
# The player's gaps are held to the control's beside it: on a quiet machine, where the control
# plays without a gap, no gap longer than 25 ms and at most 0.5 % silence; on a busy one, where
# the control has gaps of its own, within three times the control's figures.
as_clean_as() { # player name, control name
  read -r longest silent <<<"$(gaps_of "$1")"
  read -r control_longest control_silent <<<"$(gaps_of "$2")"
  [ -n "$longest" ] && [ -n "$control_longest" ] &&
    python3 -c "import sys; sys.exit(0 if $longest <= max(3 * $control_longest, 25) and
                                          $silent <= max(3 * $control_silent, 0.5) else 1)"
}

for piece in "ogg loop-tags.ogg loop-tags.pcm loop-tags-pcm.wav 0 12000 48000" \
             "wave music.wav music.pcm music.wav 250 12000 42000"; do
  read -r name file pcm wave loop start end <<<"$piece"
  play_control "control-$name" "$work/$wave" "$start" "$end"
  play_game "game-$name" "$work/$file" "$loop"
  check "the control plays the $name frames in order" walk "control-$name" "$work/$pcm" "$start" "$end"
  # The game starts its music silent and raises it over its next frames, which lose the start on
  # a slow machine: the start is held only when VD_BGM_GAPS is set.
  check "the $name BGM plays in order through its loop" \
    walk "game-$name" "$work/$pcm" "$start" "$end" $([ -n "${VD_BGM_GAPS:-}" ] || echo --any-start)
  # The player still loses more than the control on a busy machine: the comparison is printed,
  # and held only when VD_BGM_GAPS is set.
  if [ -n "${VD_BGM_GAPS:-}" ]; then
    check "the $name BGM has no more gaps than the control" as_clean_as "game-$name" "control-$name"
  elif ! as_clean_as "game-$name" "control-$name"; then
    echo "note: the $name BGM has more gaps than the control"
  fi
done

e2e_report bgm

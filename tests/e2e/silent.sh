#!/usr/bin/env bash
# The sample game without a sound server: the WASAPI and DirectSound set-ups fail with their log
# lines, and the game runs silently with the same picture as with sound.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-silent
# The picture above the key-wait cursor at the bottom, which bobs with the frames.
top_of() { # window id, PNG file
  shoot "$1" "${2%.png}-whole.png" && convert "${2%.png}-whole.png" -crop 640x430+0+0 +repage "$2"
}
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
run_sample() { # folder, picture file, picture to wait for (optional); the environment chooses the sound server
  local d=$1 png=$2 want=${3:-} still=0
  mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
  start_game "$d" Test_Of_Main
  # In test play the title turns to the frame rate once frames run: the window is found by its process.
  local id; game_window 40
  [ -n "$id" ] || return 1
  # The title's logo moves for a while after the start, longer on a loaded machine, where a frame
  # can also stand still for a moment: the picture is taken once it has stayed the same for 2 s,
  # or once it is the picture to wait for, within 40 s.
  sleep 2
  top_of "$id" "$png"
  for _ in $(seq 80); do
    sleep 0.5; mv "$png" "${png%.png}-before.png"; top_of "$id" "$png"
    if [ -n "$want" ]; then
      same_picture "$want" "$png" && break
    elif same_picture "${png%.png}-before.png" "$png"; then
      still=$((still + 1)); [ "$still" -ge 4 ] && break
    else
      still=0
    fi
  done
  close_window "$id"
  wait_game 30
}

run_sample "$work/sound" "$work/sound.png"; rc=$?
check "with the sound server: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "with the sound server: WASAPI opens" grep -q 'WASAPI の初期化は正常に終了しました' "$work/sound/Log.txt"

PULSE_SERVER="unix:$work/no-such-server" run_sample "$work/silent" "$work/silent.png" "$work/sound.png"; rc=$?
log="$work/silent/Log.txt"
check "without a sound server: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "without a sound server: WASAPI logs its failure" grep -qE 'IMMDevice の取得に失敗しました|オーディオクライアントの' "$log"
check "without a sound server: DirectSound logs its failure" grep -qE 'DirectSound.*失敗しました|初期化に失敗しました' "$log"
check "without a sound server: no WASAPI success line" bash -c "! grep -q 'WASAPI の初期化は正常に終了しました' '$log'"
check "the picture is the same with and without sound" same_picture "$work/sound.png" "$work/silent.png"

e2e_report silent

#!/usr/bin/env bash
# The sample game without a sound server: the WASAPI and DirectSound set-ups fail with their log
# lines, and the game runs silently with the same picture as with sound.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-silent
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"
# The key-wait cursor at the bottom bobs with the frames: the picture above it is compared.
export SETTLE_CROP=640x430+0+0
run_sample() { # folder, screenshot file; the environment chooses the sound server
  local d=$1
  mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
  start_game "$d" Test_Of_Main
  # In test play the title turns to the frame rate once frames run: the window is found by its process.
  local id; game_window 40
  [ -n "$id" ] || return 1
  # The title's logo moves for a while after the start: the picture is taken once it has settled.
  nap 2
  settled_shot "$id" "$2"
  close_window "$id"
  wait_game 30
}

run_sample "$work/sound" "$work/sound.png"; rc=$?
check "with the sound server: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "with the sound server: WASAPI opens" grep -q 'WASAPI の初期化は正常に終了しました' "$work/sound/Log.txt"

PULSE_SERVER="unix:$work/no-such-server" run_sample "$work/silent" "$work/silent.png"; rc=$?
log="$work/silent/Log.txt"
check "without a sound server: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "without a sound server: WASAPI logs its failure" grep -qE 'IMMDevice の取得に失敗しました|オーディオクライアントの' "$log"
check "without a sound server: DirectSound logs its failure" grep -qE 'DirectSound.*失敗しました|初期化に失敗しました' "$log"
check "without a sound server: no WASAPI success line" bash -c "! grep -q 'WASAPI の初期化は正常に終了しました' '$log'"
check "the picture is the same with and without sound" same_shots "$work/sound.png" "$work/silent.png"

e2e_report silent

#!/usr/bin/env bash
# The sample game without a sound server: the WASAPI and DirectSound set-ups fail with their log
# lines, and the game runs silently with the same picture as with sound.
set -u
exe=$1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-silent
shot() { # window id, output file
  xwd -silent -id "$1" | convert xwd:- "$2" 2>/dev/null
}
run_sample() { # folder, screenshot file; the environment chooses the sound server
  local d=$1
  mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
  start_game "$d" Test_Of_Main
  # In test play the title turns to the frame rate once frames run: the window is found by its process.
  local id; game_window 40
  [ -n "$id" ] || return 1
  # The title's logo moves for a while after the start; the picture is taken once it rests.
  sleep 2
  shot "$id" "$2.a"
  for _ in $(seq 20); do
    sleep 0.5; shot "$id" "$2"
    [ "$(compare -metric AE "$2.a" "$2" null: 2>&1)" = 0 ] && break
    mv "$2" "$2.a"
  done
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
# The key-wait cursor at the bottom bobs with the frames: the picture above it is compared.
for f in sound silent; do convert "$work/$f.png" -crop 640x430+0+0 +repage "$work/$f-top.png"; done
check "the picture is the same with and without sound" \
  [ "$(compare -metric AE "$work/sound-top.png" "$work/silent-top.png" null: 2>&1)" = 0 ]

e2e_report silent

#!/usr/bin/env bash
# The door's transition of the sample (as the run command ships it) on Direct3D 11 and Direct3D 9
# against the software renderer: the window is captured all through the transition on each
# renderer, and every capture of a device during the transition must be a wipe (the house left of
# its edge, the field right of it) whose edge stands where a frame of the transition puts it, at
# software's column for that frame within a few pixels (wipe_edge.py). A plain fade has no edge. Then, played on with keys, the house's report and the
# bookcase's message stand on the message frame, which each device draws as software does.
# The three renderers play at the same time, each in a session of its own (display, sound server
# and Wine server: the script is started again for each with --part); the comparisons run once all
# have ended.
#   wipe_devices.sh GAME_EXE
#   wipe_devices.sh --part RENDERER GAME_EXE OUT    one renderer's play, its captures into OUT/RENDERER
set -u
if [ "$1" = --part ]; then
  renderer=$2 exe=$(readlink -f "$3") out=$4
  . "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" "vd-e2e-wipe-$renderer"
  . "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"
  . "$(dirname "${BASH_SOURCE[0]}")/door-walk.sh"
  d="$out/$renderer-game"; mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
  printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$d/Game.ini"
  start_with "$renderer" "$d"
  game_window 40
  check "$renderer: the game window appears" [ -n "$id" ]
  if [ -n "$id" ]; then
    check "$renderer: Enter through the opening shows the field" answer_opening "$id" 60
    door_walk "$id" "$out/$renderer" "$d"
    check "$renderer: the player walked through the door" [ -e "$out/$renderer/reached" ]
    check "$renderer: the house's report stands on the message frame" message_frame_at "$out/$renderer/house.png"
    check "$renderer: Enter and Up lead to the bookcase, which counts the visit" \
      bookcase_visit "$id" "$out/$renderer" "$d"
    check "$renderer: the bookcase's message stands on the message frame" message_frame_at "$out/$renderer/bookcase.png"
    close_window "$id"
    wait_game 30
  else
    wait_game 5
  fi
  e2e_report "wipe_devices_$renderer"
  exit
fi
exe=$(readlink -f "$1")
e2e_parts_only=1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-wipe-devices
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

play_parts "${BASH_SOURCE[0]}" "$exe" "played through the door to the bookcase" software d3d11 d3d9
for renderer in d3d11 d3d9; do
  echo "--- $renderer against software"
  # Direct3D 11 weighs the wipe's border by its own shift and scale of the blend value (by 1, 2 or
  # 4), not by software's border table: its edge keeps software's column, the ramp beside it is its own.
  mode=""; [ "$renderer" = d3d11 ] && mode=edge-only
  check "$renderer wipes through the door as software does" \
    python3 "$(dirname "${BASH_SOURCE[0]}")/wipe_edge.py" "$work/software" "$work/$renderer" $mode
  # The frame's edges round the bookcase's message: the text inside is each renderer's own.
  n=$(INSIDE=1 differing "$work/software/bookcase.png" "$work/$renderer/bookcase.png" \
    8,296,632,302 8,466,632,472 8,296,14,472 626,296,632,472)
  check "$renderer draws the bookcase message's frame as software does (differing: $n)" [ "$n" = 0 ]
done
e2e_report wipe_devices

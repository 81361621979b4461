#!/usr/bin/env bash
# The screen effects a game reaches that each renderer draws its own way, on one Direct3D back end
# against the software renderer: a still stage (effects_fixture.py) steps through the panorama,
# the fog in each blend, the colour tone, the picture blend modes, pictures with faint alpha, zoomed
# and rotated pictures, the choice window's frame (with a faint band, drawn without a blend mode)
# with its adding and subtracting cursor, the flash, the transition command as a plain fade and
# through its graphic, and the plain-fade transfer transition. Each still
# frame must equal software's within 2 per channel; each capture taken while a timed effect runs
# is judged by its progress (effects_check.py). A failure names the effect.
#   effects.sh GAME_EXE d3d11|d3d9
set -u
exe=$(readlink -f "$1")
device=$2
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" "vd-e2e-effects-$device"
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"
checker="$e2e_here/effects_check.py"

for renderer in software "$device"; do
  d="$work/$renderer-game"; place_game "$d"
  python3 "$e2e_here/effects_fixture.py" "$d/Data" >/dev/null
  printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$d/Game.ini"
  start_with "$renderer" "$d"
  id=$(game_window 40)
  check "$renderer: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || { wait_game 5; continue; }
  played=$(python3 "$checker" RUN "$id" "$d" "$work/$renderer")
  missed=$(grep '^missed' <<<"$played")
  check "$renderer: every step of the stage showed ${missed:+(}$missed${missed:+ never came)}" [ -z "$missed" ]
  close_window "$id"
  wait_game 30
  check "$renderer: Game_ErrorLog.txt stays empty" [ ! -s "$d/Game_ErrorLog.txt" ]
done
echo "--- $device against software"
check "$device draws every screen effect as software does" \
  python3 "$checker" COMPARE "$work/software-game/steps.txt" "$work/software" "$work/$device" "$device"
e2e_report "effects_$device"

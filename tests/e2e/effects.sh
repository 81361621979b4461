#!/usr/bin/env bash
# The screen effects a game reaches that each renderer draws its own way, on one Direct3D back end
# against the software renderer: a still stage (effects_fixture.py) steps through the panorama,
# the fog in each blend, the colour tone, the picture blend modes, pictures with faint alpha, zoomed
# and rotated pictures, the choice window's frame (with a faint band, drawn without a blend mode)
# with its adding and subtracting cursor, the flash, the transition command as a plain fade and
# through its graphic, and the plain-fade transfer transition. Each still
# frame must equal software's within 2 per channel; each capture taken while a timed effect runs
# is judged by its progress (effects_check.py). A failure names the effect and the back end.
# Software and the back ends named play the stage at the same time, each in a session of its own
# (display, sound server and Wine server: the script is started again for each with --part), and
# the comparisons run once all have ended, side by side: software's play serves every back end's
# comparison.
#   effects.sh GAME_EXE d3d11|d3d9...
#   effects.sh --part RENDERER GAME_EXE OUT    one renderer's run, its captures into OUT/RENDERER
set -u
if [ "$1" = --part ]; then
  renderer=$2 exe=$(readlink -f "$3") out=$4
  . "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" "vd-e2e-effects-$renderer"
  . "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"
  d="$out/$renderer-game"; place_game "$d"
  python3 "$e2e_here/effects_fixture.py" "$d/Data" >/dev/null
  printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$d/Game.ini"
  start_with "$renderer" "$d"
  game_window 40
  check "$renderer: the game window appears" [ -n "$id" ]
  if [ -n "$id" ]; then
    played=$(python3 "$e2e_here/effects_check.py" RUN "$id" "$d" "$out/$renderer")
    missed=$(grep '^missed' <<<"$played")
    check "$renderer: every step of the stage showed ${missed:+(}$missed${missed:+ never came)}" [ -z "$missed" ]
    close_window "$id"
    wait_game 30
    check "$renderer: Game_ErrorLog.txt stays empty" [ ! -s "$d/Game_ErrorLog.txt" ]
  else
    wait_game 5
  fi
  e2e_report "effects_$renderer"
  exit
fi
exe=$(readlink -f "$1")
shift
devices=("$@")
e2e_parts_only=1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-effects
checker="$e2e_here/effects_check.py"

play_parts "${BASH_SOURCE[0]}" "$exe" "played the stage through" software "${devices[@]}"
# The devices' comparisons run side by side, each into its own file, shown in order. Software's own
# timed captures are judged once, in the first device's comparison.
judged="" comparing=()
for device in "${devices[@]}"; do
  python3 "$checker" COMPARE "$work/software-game/steps.txt" "$work/software" "$work/$device" "$device" $judged \
    >"$work/$device-compare.log" 2>&1 &
  comparing+=($!)
  judged=device-timed-only
done
for k in "${!devices[@]}"; do
  wait "${comparing[$k]}"; rc=$?
  echo "--- ${devices[$k]} against software"; cat "$work/${devices[$k]}-compare.log"
  check "${devices[$k]} draws every screen effect as software does" [ "$rc" = 0 ]
done
e2e_report effects

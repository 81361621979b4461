# Shared by the scripts that compare the sample drawn by a Direct3D back end with the software
# renderer's frames: sourced after e2e-lib.sh, not run. Expects $exe (the game) and $work.
# Starts the game with the back ends other than the one asked for switched off for Wine.
start_with() { # renderer (software, d3d9 or d3d11), folder, arguments...
  local renderer=$1 folder=$2 overrides=$WINEDLLOVERRIDES; shift 2
  case $renderer in
    software) overrides="$overrides;d3d9,d3d11=d" ;;
    d3d9) overrides="$overrides;d3d11=d" ;;
  esac
  launch_game "$folder" "$overrides" "$@"
}
# Waits until two captures a moment apart are equal (the frames have settled), then keeps one.
# A frame of one colour only is the black window before the first picture (a slow start or a
# fade-in on a loaded machine): it does not count as settled. SETTLE_GAP is the time between the
# two captures: longer for a renderer that draws few frames a second, where two captures close
# together can show the same frame of an animation still running.
# With SETTLE_CROP set (geometries "WxH+X+Y", space-separated), only those parts must be equal:
# for a check of a few places on a screen where other things move.
same_shots() {
  local part
  for part in ${SETTLE_CROP:-""}; do
    [ "$(compare -metric AE "$1${part:+[$part]}" "$2${part:+[$part]}" null: 2>&1 | cut -d' ' -f1)" = 0 ] || return 1
  done
}
# The captures are read and compared in one process (settled_shot.py); a third capture follows the
# two equal ones 1.6 s later: on a busy machine a fade can stand still for a moment.
settled_shot() { # window id, PNG file
  # shellcheck disable=SC2086 # the crops are words
  python3 "$e2e_here/settled_shot.py" "$1" "$2" "${SETTLE_GAP:-0.4}" ${SETTLE_CROP:-}
}
# The comparisons are those the scene comparison asks of its one process; here one question each.
compare_shots() { # question, fields...
  local IFS=$'\t'
  echo "$*" | python3 "$repo/tests/graphics-scene/scene_compare.py"
}
# The pixels of two shots that differ by more than TOLERANCE (default 2) in a channel outside the
# given rectangles (left top right bottom, each "l,t,r,b"), or with INSIDE set only inside them;
# with TILES set, the count of 32 x 32 tiles that hold such pixels instead.
differing() { # first PNG, second PNG, rectangles...
  compare_shots differing "$([ -n "${INSIDE:-}" ] && echo 1 || echo 0)" "$([ -n "${TILES:-}" ] && echo 1 || echo 0)" \
    "${TOLERANCE:-2}" "$@"
}

# For draws that the renderers' own rules place differently, the pixels inside one rectangle
# ("l,t,r,b") of the second shot that break the expected relation to the first, within TOLERANCE
# (default 2) per channel:
#   shifted DX DY  the second shows the first moved DX right and DY down;
#   widened        the second shows the first with every run of drawn pixels one pixel longer on
#                  the right (drawn = not the black background);
#   edges REACH    the shots differ only where both have background and drawn pixels within REACH
#                  pixels: along the edges of the shapes, never inside or away from them.
placed_differing() { # mode, first PNG, second PNG, rectangle, mode's values...
  compare_shots placed "${TOLERANCE:-2}" "$@"
}

# With OPENING set, Enter answers the sample's opening first and the shot is of the field. With
# FIELD set (a name), the same play goes on after the shot through the opening to the field, which
# is shot settled along its left edge as FIELD-RENDERER.png: one start of the game gives both.
shots() { # name, renderer, folder, arguments...
  local name=$1 renderer=$2 folder=$3; shift 3
  start_with "$renderer" "$folder" "$@"
  local id; game_window 40
  check "$name on $renderer: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || return
  watch_error_window "$id" "$folder"
  if [ -n "${OPENING:-}" ]; then
    check "$name on $renderer: Enter through the opening shows the field" answer_opening "$id" 60
  fi
  nap 2
  settled_shot "$id" "$work/$name-$renderer.png"
  if [ -n "${FIELD:-}" ]; then
    check "$FIELD on $renderer: Enter through the opening shows the field" answer_opening "$id" 60
    nap 2
    SETTLE_CROP=32x352+0+64 settled_shot "$id" "$work/$FIELD-$renderer.png"
  fi
  if [ -n "${MENU_KEY:-}" ]; then
    press "$id" "$MENU_KEY"; nap 1.5
    settled_shot "$id" "$work/$name-menu-$renderer.png"
  fi
  close_window "$id"
  wait_game 30
}

# The program is linked into each folder where the file system allows it, else copied.
place_game() { mkdir -p "$1"; ln "$exe" "$1/Game.exe" 2>/dev/null || cp "$exe" "$1/Game.exe"; cp -r "$repo/sample/." "$1/"; }

#!/usr/bin/env bash
# A game that meets several error windows in a row goes on after each: a common event (outside test
# play) shows nine message boxes one after another through debug comments, and four of their texts
# hold escapes that the expansion reports (a missing "]" in one game, values out of range in the
# other), each in an error window before its box.
# Each box and each error window is answered with Enter, while another program's window lies
# above the game's; every error is logged, every box shows, and the event reaches its end, writes
# its file and quits the game.
#   error_windows.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
# The activation a closed box hands on is what this checks: the session's windows are left as Wine
# manages them alone, without the stand-in that marks their state (e2e-lib.sh).
export VD_E2E_NO_WM_STATE=1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-error-windows

errors_logged() { # game folder -> the number of errors in its log
  local n; n=$(grep -c -- "^--------------------" "$1/Game_ErrorLog.txt" 2>/dev/null); echo "${n:-0}"
}
logged_at_least() { [ "$(errors_logged "$1")" -ge "$2" ]; } # game folder, errors
# Each box has the same title: the next one is a window not answered before, and Enter goes to it
# until that window is gone.
answered=" "
answer_next_box() {
  local id=""
  for _ in $(seq 300); do
    for w in $(xdotool search --name '^Message$' 2>/dev/null); do
      case "$answered" in *" $w "*) ;; *) id=$w; break ;; esac
    done
    [ -n "$id" ] && break
    nap 0.1
  done
  if [ -z "$id" ]; then
    echo "no new box; the focus is on $(xdotool getwindowfocus 2>/dev/null), boxes:" \
      "$(xdotool search --name '^Message$' 2>/dev/null | tr '\n' ' ')(answered:$answered)"
    return 1
  fi
  answered="$answered$id "
  # A box that took the key may stay listed a while on a busy machine (over three seconds seen at a
  # load of 28 on eight cores); another Enter then would go to the next box, which the game may
  # already show, and close it unseen. Enter is pressed again only when the box has stayed for
  # eight seconds.
  for _ in $(seq 5); do
    xwininfo -id "$id" >/dev/null 2>&1 || return 0
    xdotool windowfocus --sync "$id" 2>/dev/null; xdotool key Return 2>/dev/null
    for _ in $(seq 80); do
      xwininfo -id "$id" >/dev/null 2>&1 || return 0
      nap 0.1
    done
  done
  return 1
}
# Enter, once the error log counts this many errors, until the window has gone: the error window
# waits in the game's own frame for a new press of the key. The key goes to whatever window the
# closed box left active, as a player's key would: the game's window has to have taken it back.
# The game reads the key once a frame, and a frame of a busy machine can outlast a press: the
# press is made again until the box after the error shows, a few times at most. Each press is
# shorter than the display's key repeat delay, which would type into that box.
new_box_shows() {
  local w
  for w in $(xdotool search --name '^Message$' 2>/dev/null); do
    case "$answered" in *" $w "*) ;; *) return 0 ;; esac
  done
  return 1
}
# Both waits poll every tenth of a second: the window and the box come within moments.
poll_until() { # seconds, command...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; nap 0.1; done
  "$@"
}
answer_error() { # game window id, game folder, errors logged
  poll_until 30 logged_at_least "$2" "$3" || return 1
  nap 0.5
  for _ in 1 2 3 4 5 6; do
    # One program holds and releases the key: on a loaded machine a second program started for the
    # release came so late that the display's key repeat typed another Enter into the next box,
    # which then closed unseen.
    xdotool keydown Return sleep 0.4 keyup Return
    poll_until 5 new_box_shows && return 0
  done
  echo "error $3: no box after its window; the focus is on $(xdotool getwindowfocus 2>/dev/null) (the game's: $1)"
  return 1
}

run_game() { # kind, the texts of its two faults in the log
  local kind=$1 d="$work/$1"
  answered=" "  # X may give the new game the window ids of the last one
  mkdir -p "$d"; cp "$exe" "$d/Game.exe"; cp -r "$repo/sample/." "$d/"
  python3 "$e2e_here/error_windows_fixture.py" "$d/Data" "$kind" >/dev/null
  printf 'Start=0\nSoftModeFlag=1\nWindowModeFlag=1\n' >"$d/Game.ini"
  start_game "$d"
  local id; game_window 40
  check "$kind: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || return
  # Another program's window lies above the game's while the boxes show, as the player's other
  # programs do: a box that closes hands the activation to the window below it unless the game's
  # window owns it, and the game, inactive, would never read the Enter of the next error window.
  "$VD_WINE" notepad >"$d/notepad.out" 2>&1 &
  local notepad=$!
  check "$kind: another program's window shows above the game's" find_window "Notepad" 30 >/dev/null
  # A game that has stopped fails the step it stopped at, not every step after it.
  local box error=0 before=$failures
  for box in 1 2 3 4 5 6 7 8 9; do
    if [ $((box % 2)) = 0 ]; then
      error=$((error + 1))
      check "$kind: error $error is logged and its window answered" answer_error "$id" "$d" "$error"
    fi
    check "$kind: box $box shows and is answered" answer_next_box
    [ "$failures" = "$before" ] || break
  done
  check "$kind: the event reaches its end and writes its file" wait_until 30 test -e "$d/Notes/done.txt"
  wait_game 30; local code=$?
  kill "$notepad" 2>/dev/null; wait "$notepad" 2>/dev/null
  check "$kind: the game quits with exit code 0 (got $code)" [ "$code" = 0 ]
  check "$kind: four errors logged (got $(errors_logged "$d"))" [ "$(errors_logged "$d")" = 4 ]
  check "$kind: the log names both faults ($(head -c 400 "$d/Game_ErrorLog.txt"))" \
    bash -c "grep -qF -- '$2' '$d/Game_ErrorLog.txt' && grep -qF -- '$3' '$d/Game_ErrorLog.txt'"
  check "$kind: Wine reports no crash" bash -c "! grep -qE 'Unhandled|[Aa]ssert' '$d/wine.out'"
}

run_game brackets '"]" of \v[ is missing' '"]" of \s is missing'
run_game ranges 'at most 9999' '\font[ ] is outside the range 0 to 3'
e2e_report error_windows

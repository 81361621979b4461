# Shared by the end-to-end scripts: sourced, not run. Sets up Wine and a work folder, and gives the
# helpers that start Game.exe, find windows by title, answer message boxes and count checks.
#   . e2e-lib.sh WORK_NAME
e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$e2e_here/../.." && pwd)
. "$repo/tools/wine-env.sh"
. "$repo/tools/sample-field.sh"
vd_wine_prefix
[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under tools/test-env.sh)"; exit 1; }

# The waits below poll every tenth of a second. A sleep process started for each pause cost about
# 6 ms of processor time here, a sixteenth of a core for every waiting test; a read from a pipe
# nobody writes times out the same way without starting one.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" _ || true; } # seconds

work=$(mktemp -d "${TMPDIR:-/tmp}/$1.$$.XXXXXX")
e2e_session_pids=()
e2e_end() {
  # The session's Wine server was kept for the script (below): it goes with it.
  [ -z "${VD_TESTENV_TEMPLATE:-}" ] || /usr/lib/wine/wineserver -k 2>/dev/null
  local p
  for p in "${e2e_session_pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  [ -n "${VD_KEEP_E2E:-}" ] || rm -rf "$work"
}
trap e2e_end EXIT
# Inside a test session (tools/test-env.sh: its own display and Wine prefix):
# - No window manager runs on the display, and Wine waits up to 2 s at the end of each managed
#   window (a game's, a message box's) for one to mark the window withdrawn: a stand-in marks the
#   windows' state as one would, and does nothing else. A script that checks where the activation
#   goes when a window closes (error_windows.sh) sets VD_E2E_NO_WM_STATE: with the state marked
#   and no manager to hand the focus on, the focus was left on the root window there.
# - A Wine server ends 3 s after its last program, and a program started after that starts it and
#   the prefix's services anew: 5 to 6 s on a loaded machine, where a start beside a running server
#   takes 1 to 2. The scripts leave such pauses between their programs (a recording's margins, the
#   checks of the last run): the session's server stays until the script ends.
# - The first program of a session starts the prefix's services (5 to 6 s on a loaded machine): a
#   program that ends at once starts them while the script makes its fixtures, and the kept server
#   keeps them for the script's own programs.
# A script whose own session runs no program (its parts play in sessions of their own: play_parts)
# sets e2e_parts_only before sourcing this: its session starts neither (about 5 s of processor time).
if [ -n "${VD_TESTENV_TEMPLATE:-}" ] && [ -z "${e2e_parts_only:-}" ]; then
  if [ -z "${VD_E2E_NO_WM_STATE:-}" ]; then
    python3 "$e2e_here/wm_state.py" &
    e2e_session_pids+=($!)
  fi
  /usr/lib/wine/wineserver -p 2>/dev/null || true
  "$VD_WINE" cmd /c exit >/dev/null 2>&1 </dev/null &
  e2e_session_pids+=($!)
fi
failures=0 passes=0
check() { # description, condition...
  local what=$1; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
e2e_report() { # name; the script's exit status
  echo "e2e $1: $passes passed, $failures failed"
  # What Wine printed for each game run tells a hang or a crash from a wrong picture.
  if [ "$failures" != 0 ]; then
    find "$work" -name wine.out -size +0 2>/dev/null | while read -r out; do
      echo "--- the end of ${out#$work/}:"; tail -n 20 "$out"
    done
  fi
  [ "$failures" = 0 ]
}

# Plays a script's part for each renderer at the same time, each in a session of its own (display,
# sound server and Wine server): the script is started again as SCRIPT --part RENDERER GAME_EXE WORK
# and leaves its captures under $work; each part's output is shown, and its end counts as a check.
play_parts() { # script, game exe, what a part that ended well did, renderer...
  local script=$1 game=$2 what=$3 k rc
  shift 3
  local renderers=("$@") parts=()
  for k in "${!renderers[@]}"; do
    bash "$repo/tools/test-env.sh" bash "$script" --part "${renderers[$k]}" "$game" "$work" \
      >"$work/${renderers[$k]}.log" 2>&1 &
    parts+=($!)
  done
  for k in "${!renderers[@]}"; do
    wait "${parts[$k]}"; rc=$?
    echo "--- ${renderers[$k]}"; cat "$work/${renderers[$k]}.log"
    check "${renderers[$k]} $what" [ "$rc" = 0 ]
  done
}

game_pid=""
# The game draws with the software renderer here: these checks compare exact pixels, which the
# Direct3D back ends are not held to (their own tests compare them within a tolerance).
start_game() { # folder, arguments...
  local folder=$1; shift
  launch_game "$folder" "$WINEDLLOVERRIDES;d3d9,d3d11=d" "$@"
}
# Starts Game.exe in a folder with the given DLL overrides. Now and then on a busy machine Wine
# ends a program it was asked to start before any of it runs (no window, no word in wine.out and
# no file written), or leaves it standing without a window (a minute and more seen on a loaded
# 2-core machine, once after the game had written its Game.ini, the window never shown and the
# game then gone with status 0). Such a start is made once more, the standing one ended first; a
# game that showed a window, or ended having run, is left to the checks. The game starts in its
# own folder, or in the folder launch_from names.
launch_game() { # folder, DLL overrides, arguments...
  local folder=$1 overrides=$2 mark="$work/.launch-mark" attempt how until written
  local here=${launch_from:-$1} exe=Game.exe places=("$1"); shift 2
  [ "$here" = "$folder" ] || { exe="$folder/Game.exe"; places+=("$here"); }
  last_launch=("$folder" "$overrides" "$@") last_from=$here
  for attempt in 1 2; do
    touch "$mark"
    (cd "$here" && WINEDLLOVERRIDES="$overrides" exec "$VD_WINE" "$exe" "$@" >"$folder/wine.out" 2>&1) &
    game_pid=$! launched_pid=$!
    [ "$attempt" = 2 ] && return 0
    until=$((SECONDS + 45))
    while [ "$SECONDS" -lt "$until" ]; do
      [ -n "$(xdotool search --pid "$game_pid" 2>/dev/null | head -1)" ] && return 0
      kill -0 "$game_pid" 2>/dev/null || break
      nap 0.1
    done
    written=$(find "${places[@]}" -newer "$mark" -type f ! -name wine.out -printf '%P ' 2>/dev/null)
    if kill -0 "$game_pid" 2>/dev/null; then
      kill -9 "$game_pid" 2>/dev/null
      how="left Game.exe standing without a window for 45 s (it wrote: ${written:-nothing}; Wine printed $(wc -c <"$folder/wine.out") bytes)"
    else
      { [ ! -s "$folder/wine.out" ] && [ -z "$written" ]; } || return 0
      how="ended Game.exe before it ran (no window, output or file)"
    fi
    wait "$game_pid" 2>/dev/null
    echo "note: in ${folder#$work/} Wine $how; starting it once more" >&2
  done
}
wait_pid() { # pid, seconds -> exit code, or 124 when it did not end
  local pid=$1 limit=$(( $2 * 10 )) rc
  for _ in $(seq "$limit"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; rc=$?
      # The checks after the run tell how it ended; Wine's kill of a slow exit says nothing of it.
      if vd_killed_while_exiting "$rc"; then
        echo "note: Wine ended process $pid while it exited (status 137); taken as an ordinary end"; rc=0
      fi
      return "$rc"
    fi
    nap 0.1
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  return 124
}
wait_game() { wait_pid "$game_pid" "$1"; } # seconds
find_window() { # title pattern, seconds
  local limit=$(( $2 * 10 ))
  for _ in $(seq "$limit"); do
    local id; id=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    nap 0.1
  done
  return 1
}
# The first key sent to a new box is often lost: repeat while the box is there.
answer_box() { # exact title
  local id; id=$(find_window "^$1\$" 30) || return 1
  for _ in $(seq 40); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
    xdotool windowfocus --sync "$id" 2>/dev/null; xdotool key Return 2>/dev/null
    nap 0.25
  done
  return 1
}
# Keys sent to a window are ignored by Wine; keys typed into the focused window are not.
close_window() { # window id
  xdotool windowfocus --sync "$1" 2>/dev/null; xdotool key alt+F4
}
shoot() { xwd -silent -id "$1" | convert xwd:- "$2"; } # window id, PNG file
# The game types and fades at its own pace, slower on a loaded machine: a step's picture is taken
# again until it shows what the step waits for, for up to 15 s, and then checked in full.
shoot_until() { # window id, PNG file, condition command...
  local id=$1 png=$2; shift 2
  for _ in $(seq 30); do
    shoot "$id" "$png"
    "$@" && return 0
    nap 0.5
  done
  return 1
}
# The same wait, the frames read by one process (frame_until.py) that stops at a rough test of
# what the step waits for; the condition then judges the kept picture, and a no looks again.
frame_until() { # window id, PNG file, seconds, frame_until.py's test, condition command...
  local id=$1 png=$2 end=$((SECONDS + $3)) what=$4; shift 4
  while :; do
    python3 "$e2e_here/frame_until.py" "$id" "$png" $((end > SECONDS ? end - SECONDS : 0)) "$what"
    "$@" && return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    nap 0.2
  done
}
# Screenshots a window until it shows the expected picture or the seconds run out (a busy machine
# presents late), and prints how many pixels of the last one differ.
shoot_until_equal() { # window id, expected picture, PNG file, seconds
  local n=""
  for _ in $(seq $(( $4 * 2 ))); do
    shoot "$1" "$3"
    n=$(compare -metric AE "$2" "$3" null: 2>&1 >/dev/null | cut -d' ' -f1)
    [ "$n" = 0 ] && break
    nap 0.5
  done
  echo "$n"
}
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }

# Titles, keys and the sample game's own window, read and driven through the X server.
title_of() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
wait_title() { # window id, extended regular expression, seconds
  for _ in $(seq $(( $3 * 10 ))); do
    title_of "$1" | grep -qE -- "$2" && return 0
    nap 0.1
  done
  return 1
}
gone() { # title pattern, seconds
  for _ in $(seq $(( $2 * 10 ))); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    nap 0.1
  done
  return 1
}
# The game reads the keyboard once a frame: a key is held long enough to be seen.
press() { # window id, key
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool keydown "$2"; nap 0.2; xdotool keyup "$2"
}
# The game's own window: the one whose title is not the debug window's, once it shows (a window
# that is made but not yet shown cannot be read or typed into).
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
# Sets id to the game's window once it shows (its title the game's, or the frame times of test
# play). A game started by launch_game that shows no such window in time is started once more, the
# standing one ended first: Wine has also been seen to show a started game's other windows and
# never its main one, the game then ending by itself with status 0.
game_window() { # seconds
  local attempt w
  id=""
  for attempt in 1 2; do
    for _ in $(seq $(( $1 * 10 ))); do
      for w in $(xdotool search --pid "$game_pid" 2>/dev/null); do
        case "$(title_of "$w")" in
          "Sample Quest"*|FPS*) viewable "$w" && { id=$w; return 0; } ;;
        esac
      done
      nap 0.1
    done
    [ "$attempt" = 1 ] && [ "$game_pid" = "${launched_pid:-}" ] || return 1
    echo "note: in ${last_launch[0]#$work/} Wine showed no game window in $1 s; starting it once more" >&2
    kill -9 "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null
    launch_from=$last_from launch_game "${last_launch[@]}"
  done
  return 1
}
check_title() { # description, window id, extended regular expression, seconds
  local ok=0
  wait_title "$2" "$3" "$4" && ok=1
  check "$1 (got '$(title_of "$2")')" [ "$ok" = 1 ]
}
# A copy of the sample game drawn in software mode in a window.
software_sample() { # folder, game exe
  mkdir -p "$1"; cp "$2" "$1/Game.exe"; cp -r "$repo/sample/." "$1/"
  printf 'Start=0\nSoftModeFlag=1\nWindowModeFlag=1\n' >"$1/Game.ini"
}
# An error window, when one shows, waits for a key before the frames go on (the sample itself
# reports none: its self check reports in a message).
dismiss_error_window() { # game window id, game folder
  for _ in $(seq 30); do [ -s "$2/Game_ErrorLog.txt" ] && break; nap 0.1; done
  [ -s "$2/Game_ErrorLog.txt" ] && { nap 0.5; press "$1" Return; }
  return 0
}
# The same answer from a watcher beside the script, for a script whose next step waits for the
# frames itself (a settled picture, a sound heard): the 3 s it gives a window that never comes
# pass while the script goes on. Keys the script presses at once (they would reach a game not yet
# reading its keyboard) wait behind dismiss_error_window instead.
watch_error_window() { # game window id, game folder
  (dismiss_error_window "$@") &
}
# Enter on each window of the sample's opening as it comes (the greeting, the choice, the self
# check's result) until the title has gone and the field shows.
answer_opening() { # game window id, seconds
  wait_until "$2" sample_title_shows "$1" || return 1
  for _ in $(seq "$2"); do
    sample_field_shows "$1" && return 0
    press "$1" Return; nap 0.8
  done
  return 1
}
# Waits until a condition holds, checking every half second: wait_until SECONDS COMMAND...
wait_until() {
  local limit=$(( $1 * 2 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; nap 0.5; done
  "$@"
}
# The float sink of the sound checks recorded into a file. The margins before and after what is
# played are measured in recorded sound, not in wall time: on a busy machine the recorder starts
# late and its last buffers arrive late. The recording holds what the sink plays from its first
# bytes on (the recorder's stream runs by then): a tenth of a second of them before the program
# starts is margin enough, where no check reads the silence before the sound.
recorded_bytes_per_second=$((48000 * 2 * 4))
recording_pid="" recording_file=""
has_bytes() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; } # file, bytes
record_start() { # raw file
  recording_file=$1
  parec -d floatsink.monitor --format=float32le --rate=48000 --channels=2 --latency-msec=20 >"$1" &
  recording_pid=$!
  recording_has 60 "$1" $((recorded_bytes_per_second / 10))
  recording_anchor_us=$(now_us) recording_anchor_size=$(stat -c %s "$1")
}
# Polled every 50 ms: the recorder writes every 20 ms, and a poll every half second added a
# quarter of a second on average to each wait.
recording_has() { # seconds, file, bytes
  local _
  for _ in $(seq $(( $1 * 20 ))); do has_bytes "$2" "$3" && return 0; nap 0.05; done
  has_bytes "$2" "$3"
}
# The recording ends once it holds what the sink played by the program's end, and half a second
# more (record_caught_up): the recorder's lag behind the sink (20 ms asked for) grows to
# seconds while it waits for the processor on a loaded machine. A caller that has seen in the
# recording itself all its checks read passes "now" and the recorder ends at once.
record_stop() { # [now]
  local ended; ended=$(now_us)
  if [ "${1:-}" != now ]; then
    local until=$((SECONDS + 60))
    until record_caught_up "$ended" || [ "$SECONDS" -ge "$until" ]; do nap 0.05; done
  fi
  kill "$recording_pid"; wait "$recording_pid" 2>/dev/null
}
# The recording holds what the sink played up to a moment of wall time (in microseconds, as
# now_us gives it), and half a second more: the recorder's own lag when the recording started
# is not seen. On a loaded machine the recorder falls seconds
# behind the sink (measured at load 75-95: recordings cut when a sound's end was seen lost up to two
# seconds of it) and then catches up in a burst, while the sink plays on in real time: its place at
# a moment is the recording's size at its start plus the time since, at the recorded rate.
now_us() { local t=$EPOCHREALTIME; echo $((10#${t/./})); }
record_caught_up() { # wall time in microseconds
  has_bytes "$recording_file" $((recording_anchor_size +
    ($1 - recording_anchor_us) * (recorded_bytes_per_second / 100) / 10000 + recorded_bytes_per_second / 2))
}
wpath() { echo "Z:${1//\//\\}"; } # a path as the Windows program names it
# The music the BGM checks play, made in the work folder on a 48 kHz float sink: the index-coded
# WAVE, the loop-tag Ogg, and that Ogg decoded and wrapped as a WAVE for the control to play.
music_fixtures() { # sound driver
  pactl load-module module-null-sink sink_name=floatsink rate=48000 format=float32le >/dev/null
  pactl set-default-sink floatsink
  python3 "$e2e_here/sound_check.py" music "$work"
  cp "$e2e_here/loop-tags.ogg" "$work/loop-tags.ogg"
  "$VD_WINE" "$1" decode "$(wpath "$work/loop-tags.ogg")" "$(wpath "$work/loop-tags.pcm")" >/dev/null 2>&1
  python3 "$e2e_here/sound_check.py" wrap "$work/loop-tags.pcm" "$work/loop-tags-pcm.wav"
}
# Waits until the game's error log holds a text (the fixtures report through it).
error_log_has() { # game folder, text, seconds
  for _ in $(seq $(( $3 * 10 ))); do
    grep -qF "$2" "$1/Game_ErrorLog.txt" 2>/dev/null && return 0
    nap 0.1
  done
  return 1
}
# What a game writes into a text file, once the file holds the text (any text when it is empty)
# or the time is up; the status says whether it came.
file_text() { # file, text, seconds
  for _ in $(seq $(( $3 * 10 ))); do grep -aqF -- "$2" "$1" 2>/dev/null && break; nap 0.1; done
  cat "$1" 2>/dev/null
  grep -aqF -- "$2" "$1" 2>/dev/null
}

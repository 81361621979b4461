#!/usr/bin/env bash
# Measures the gaps in music played through the game's BGM command against the plainest WASAPI
# shared-mode program (the control), and both against a native player of the sound server (paplay
# of the music's frames in playing order, which shows what the server, the recorder and the
# checker lose by themselves), all recorded from the private sound server's float sink:
#   music-gaps.sh [seconds (30)] [pieces: wave ogg]
# VD_GAPS_LOADS picks the loads (default "idle busy"); VD_GAPS_PROGRAMS the programs (default
# "native control game"); VD_GAPS_CONTROL_ARGS gives the control its options (e.g. "--work-ms 10").
# For each load (idle, then as many busy processes as there are processors, started and ended by
# this script) and each piece, the native player, the control and then the game play the music
# for the seconds, and
# each recording is walked frame by frame: the first frame heard, the gaps (runs of zeros) and
# skips, the longest, and the share of the music that was silent. The one-minute load average is
# printed beside each. The x86_64 build (tools/build.sh x86_64) must be there. Not a test: the
# figures depend on the machine.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${PULSE_SERVER:-}" ] || [ -z "${DISPLAY:-}" ]; then exec "$here/test-env.sh" bash "$0" "$@"; fi
build="${VD_BUILD_DIR:-$here/../build}/x86_64"
exe="$build/game/Game.exe" driver="$build/tests/sound_driver.exe" control="$build/tests/wasapi_feed.exe"
for f in "$exe" "$driver" "$control"; do [ -f "$f" ] || { echo "missing $f: run tools/build.sh x86_64"; exit 1; }; done
seconds=${1:-30}
shift || true
pieces=${*:-wave ogg}
. "$here/../tests/e2e/e2e-lib.sh" vd-music-gaps
checker="$e2e_here/sound_check.py"

music_fixtures "$driver"

busy=()
start_busy() { for _ in $(seq "$(nproc)"); do (while :; do :; done) & busy+=($!); done; sleep 5; }
stop_busy() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done; for p in "${busy[@]}"; do wait "$p" 2>/dev/null; done; busy=(); }
# e2e_end ends what e2e-lib.sh started for the session (its kept Wine server among them) and the
# work folder.
trap 'stop_busy; e2e_end' EXIT
load() { cut -d' ' -f1 /proc/loadavg; }
report() { # label, name, pcm, loop start, loop end, options of the check...
  local label=$1 name=$2; shift 2
  printf '%-28s load %-6s %s\n' "$label" "$(load)" \
    "$(python3 "$checker" order "$work/$name.raw" "$@" --where 2>&1 | tr '\n' ' ')"
}

for state in ${VD_GAPS_LOADS:-idle busy}; do
  [ "$state" = busy ] && start_busy
  for piece in $pieces; do
    case $piece in
      wave) file=music.wav pcm=music.pcm wave=music.wav loop=250 start=12000 end=42000 ;;
      ogg) file=loop-tags.ogg pcm=loop-tags.pcm wave=loop-tags-pcm.wav loop=0 start=12000 end=48000 ;;
      *) echo "unknown piece $piece"; continue ;;
    esac
    programs=" ${VD_GAPS_PROGRAMS:-native control game} "
    if [[ $programs == *" native "* ]]; then
      name="native-$piece-$state"
      [ -f "$work/$piece-order.wav" ] ||
        python3 "$checker" wrap "$work/$pcm" "$work/$piece-order.wav" "$start" "$end" "$seconds"
      record_start "$work/$name.raw"
      paplay -d floatsink "$work/$piece-order.wav"
      record_stop
      # The server drops the first few milliseconds of a stream that starts on a running sink (up
      # to 20 ms here; the control loses 5 ms there too, the game only the silence it starts with).
      report "native $piece, $state" "$name" "$work/$pcm" "$start" "$end" --any-start
    fi
    if [[ $programs == *" control "* ]]; then
      name="control-$piece-$state"
      record_start "$work/$name.raw"
      # shellcheck disable=SC2086
      "$VD_WINE" "$control" "$(wpath "$work/$wave")" "$seconds" "$start" "$end" ${VD_GAPS_CONTROL_ARGS:-} \
        >"$work/$name.out" 2>&1 </dev/null
      record_stop
      report "control $piece, $state" "$name" "$work/$pcm" "$start" "$end"
    fi
    [[ $programs == *" game "* ]] || continue
    name="game-$piece-$state"
    c="$work/$name"
    mkdir -p "$c"; cp "$exe" "$c/Game.exe"
    python3 "$repo/tools/make-sample-game.py" --out "$c/Data" --music "$work/$file" --music-loop "$loop" \
      --quit-after "$seconds" >/dev/null
    record_start "$work/$name.raw"
    start_game "$c"
    wait_game $((seconds + 90))
    record_stop
    report "game $piece, $state" "$name" "$work/$pcm" "$start" "$end"
  done
  [ "$state" = busy ] && stop_busy
done

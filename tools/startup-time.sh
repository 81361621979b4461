#!/usr/bin/env bash
# The start-up benchmark: times the player on the sample game from its launch to its first frame
# on the screen, beside the yardstick (first_frame_anchor: a window and one Direct3D 11 frame), both
# started the same way under one Wine prefix, server and virtual display, taking turns.
#   startup-time.sh [ROUNDS]   (default 5)
# VD_STARTUP_BEFORE names another Game.exe (an earlier build) that takes its turn in the same
# rounds, so that a change is measured before and after against the same anchor.
# Both programs are watched from outside: the first frame counts as shown when the program's
# window, once viewable, holds a pixel that is not black; the program is then ended. The watch
# reads the window every few milliseconds, so both times carry the same small lateness.
# Each line is one start with the load average at that moment; the summary gives each program's
# median and the player's own part (its time beyond the anchor's) as a ratio of the anchor's
# whole start.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=${1:-5}
. "$here/env.sh"
game="$VD_ROOT/build/startup-game"
if [ -z "${VD_STARTUP_INSIDE:-}" ]; then
  "$here/build.sh" x86_64-release
  b="${VD_BUILD_DIR:-$VD_ROOT/build}/x86_64-release"
  cmake --build "$b" --target first_frame_anchor
  rm -rf "$game"; mkdir -p "$game"
  cp "$b/game/Game.exe" "$b/bench/startup/first_frame_anchor.exe" "$game/"
  cp -r "$VD_ROOT/sample/." "$game/"
  if [ -n "${VD_STARTUP_BEFORE:-}" ]; then cp "$VD_STARTUP_BEFORE" "$game/GameBefore.exe"; fi
  VD_STARTUP_INSIDE=1 VD_TESTENV_PREFIX="$VD_ROOT/build/startup-wine" exec "$here/test-env.sh" bash "${BASH_SOURCE[0]}" "$rounds"
fi
. "$here/wine-env.sh"

out=$(mktemp -d "${TMPDIR:-/tmp}/startup-time.XXXXXX")
trap 'rm -rf "$out"' EXIT
# Whether the window's picture holds a pixel that is not black (its colour bytes, not its padding).
cat >"$out/lit.py" <<'PY'
import struct, sys
data = sys.stdin.buffer.read()
if len(data) < 100:
    sys.exit(1)
f = struct.unpack(">25I", data[:100])
header, depth, order, bits, ncolors = f[0], f[3], f[7], f[11], f[19]
masks = f[13:16]
pixels = data[header + 12 * ncolors:]
if bits != 32:
    sys.exit(0 if pixels.strip(b"\0") else 1)
for mask in masks:
    byte = (mask.bit_length() - 1) // 8
    if order == 1:
        byte = 3 - byte
    if pixels[byte::4].strip(b"\0"):
        sys.exit(0)
sys.exit(1)
PY
# The window of the process whose title matches, once it is viewable.
window_of() { # pid, title pattern
  local id
  for id in $(xdotool search --pid "$1" --name "$2" 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && { echo "$id"; return 0; }
  done
  return 1
}
# One start: program, title pattern. Prints the time from launch to the first frame seen, in ms,
# or nothing when none was seen within 120 s.
start_once() {
  local exe=$1 title=$2 t0 t1 pid id="" seen=""
  t0=$(date +%s%N)
  (cd "$game" && exec "$VD_WINE" "$exe" >/dev/null 2>&1 </dev/null) &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && [ $(( ($(date +%s%N) - t0) / 1000000 )) -lt 120000 ]; do
    [ -n "$id" ] || id=$(window_of "$pid" "$title") || id=""
    if [ -n "$id" ] && xwd -silent -id "$id" 2>/dev/null | python3 "$out/lit.py"; then
      t1=$(date +%s%N)
      seen=$(( (t1 - t0) / 1000000 ))
      break
    fi
    sleep 0.005
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$seen"
}
# A first start of each warms Wine's server and the file cache; it is not counted.
start_once first_frame_anchor.exe "first frame anchor" >/dev/null
start_once Game.exe "Sample Quest" >/dev/null
programs=(anchor player)
[ -f "$game/GameBefore.exe" ] && programs+=(before)
printf '%-8s %-10s %12s %s\n' round program first-frame load
for i in $(seq "$rounds"); do
  for who in "${programs[@]}"; do
    case "$who" in
      anchor) exe=first_frame_anchor.exe title="first frame anchor" ;;
      player) exe=Game.exe title="Sample Quest" ;;
      before) exe=GameBefore.exe title="Sample Quest" ;;
    esac
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    first=$(start_once "$exe" "$title")
    if [ -z "$first" ]; then echo "startup-time: no first frame of $exe seen (round $i)" >&2; exit 1; fi
    echo "$first" >"$out/$who.$i.txt"
    printf '%-8s %-10s %9s ms %s\n' "$i" "$who" "$first" "$load"
  done
done
python3 - "$out" "$rounds" "${programs[@]}" <<'PY'
import statistics, sys
folder, rounds, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def median(who):
    return statistics.median(float(open(f"{folder}/{who}.{i}.txt").read()) for i in range(1, rounds + 1))
a = median("anchor")
print(f"\nmedian to the first frame: anchor {a:.0f} ms")
for who in programs[1:]:
    p = median(who)
    print(f"  {who}: {p:.0f} ms ({p / a:.2f}x the anchor); its own part (beyond the anchor's start) "
          f"{p - a:.0f} ms = {(p - a) / a:.2f}x the anchor's whole start")
PY

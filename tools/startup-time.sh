#!/usr/bin/env bash
# The start-up benchmark: times the player on the sample game from its process's creation to its
# first frame, beside the yardstick (first_frame_anchor: a window and one Direct3D 11 frame), both
# started the same way under one Wine prefix, server and virtual display, taking turns.
#   startup-time.sh [ROUNDS]   (default 5)
# Each line is one start with the load average at that moment; the summary gives each program's
# median, the player's own part (its time beyond the anchor's) as a ratio of the anchor's whole
# start, and the median time of each step of the player's start (from VD_STARTUP_TIMES).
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
  VD_STARTUP_INSIDE=1 VD_TESTENV_PREFIX="$VD_ROOT/build/startup-wine" exec "$here/test-env.sh" bash "${BASH_SOURCE[0]}" "$rounds"
fi
. "$here/wine-env.sh"

out=$(mktemp -d "${TMPDIR:-/tmp}/startup-time.XXXXXX")
trap 'rm -rf "$out"' EXIT
# One start: program, result file. Prints the wall time from launch to the end in ms.
start_once() {
  local exe=$1 times=$2 t0 t1
  rm -f "$times"
  t0=$(date +%s%N)
  (cd "$game" && VD_STARTUP_TIMES="Z:$times" timeout -k 5 120 "$VD_WINE" "$exe" >/dev/null 2>&1 </dev/null) || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
# A first start of each warms Wine's server and the file cache; it is not counted.
start_once first_frame_anchor.exe "$out/warm-a.txt" >/dev/null
start_once Game.exe "$out/warm-p.txt" >/dev/null
printf '%-8s %-10s %12s %12s %s\n' round program first-frame wall-to-end load
for i in $(seq "$rounds"); do
  for who in anchor player; do
    if [ "$who" = anchor ]; then exe=first_frame_anchor.exe; else exe=Game.exe; fi
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    wall=$(start_once "$exe" "$out/$who.$i.txt")
    if [ ! -s "$out/$who.$i.txt" ]; then echo "startup-time: $exe wrote no times (round $i)" >&2; exit 1; fi
    first=$(awk -F'\t' '$1 == "first frame presented" {print $2}' "$out/$who.$i.txt")
    printf '%-8s %-10s %9s ms %9s ms %s\n' "$i" "$who" "$first" "$wall" "$load"
  done
done
python3 - "$out" "$rounds" <<'PY'
import statistics, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
def read(who, i):
    rows = []
    for line in open(f"{folder}/{who}.{i}.txt", encoding="utf-8"):
        name, ms = line.rstrip("\n").split("\t")
        rows.append((name, float(ms)))
    return rows
anchor = [dict(read("anchor", i)) for i in range(1, rounds + 1)]
player = [read("player", i) for i in range(1, rounds + 1)]
a = statistics.median(r["first frame presented"] for r in anchor)
p = statistics.median(dict(r)["first frame presented"] for r in player)
print(f"\nmedian to the first frame: anchor {a:.0f} ms, player {p:.0f} ms ({p / a:.2f}x the anchor)")
print(f"the player's own part (beyond the anchor's start): {p - a:.0f} ms = {(p - a) / a:.2f}x the anchor's whole start")
print("\nthe player's steps (median time of each step since the one before; ms):")
names = [name for name, _ in player[0]]
for k, name in enumerate(names):
    spans = []
    for rows in player:
        if k < len(rows) and rows[k][0] == name:
            spans.append(rows[k][1] - (rows[k - 1][1] if k else 0.0))
    if spans:
        print(f"  {statistics.median(spans):8.1f}  {name}")
print("\nthe anchor's steps:")
for k, name in enumerate(list(anchor[0])):
    spans = [list(r.values())[k] - (list(r.values())[k - 1] if k else 0.0) for r in anchor]
    print(f"  {statistics.median(spans):8.1f}  {name}")
PY

#!/usr/bin/env bash
# The start-up benchmark: times the player on the sample game from its process's creation to its
# first frame, beside the yardstick (first_frame_anchor: a window and one Direct3D 11 frame), both
# started the same way under one Wine prefix, server and virtual display, taking turns.
#   startup-time.sh [ROUNDS]   (default 5)
# VD_STARTUP_BEFORE names another Game.exe (an earlier build) that takes its turn in the same
# rounds, so that a change is measured before and after against the same anchor.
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
  if [ -n "${VD_STARTUP_BEFORE:-}" ]; then cp "$VD_STARTUP_BEFORE" "$game/GameBefore.exe"; fi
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
programs=(anchor player)
[ -f "$game/GameBefore.exe" ] && programs+=(before)
printf '%-8s %-10s %12s %12s %s\n' round program first-frame wall-to-end load
for i in $(seq "$rounds"); do
  for who in "${programs[@]}"; do
    case "$who" in
      anchor) exe=first_frame_anchor.exe ;;
      player) exe=Game.exe ;;
      before) exe=GameBefore.exe ;;
    esac
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    wall=$(start_once "$exe" "$out/$who.$i.txt")
    if [ ! -s "$out/$who.$i.txt" ]; then echo "startup-time: $exe wrote no times (round $i)" >&2; exit 1; fi
    first=$(awk -F'\t' '$1 == "first frame presented" {print $2}' "$out/$who.$i.txt")
    printf '%-8s %-10s %9s ms %9s ms %s\n' "$i" "$who" "$first" "$wall" "$load"
  done
done
python3 - "$out" "$rounds" "${programs[@]}" <<'PY'
import statistics, sys
folder, rounds, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def read(who, i):
    rows = []
    for line in open(f"{folder}/{who}.{i}.txt", encoding="utf-8"):
        name, ms = line.rstrip("\n").split("\t")
        rows.append((name, float(ms)))
    return rows
def median_steps(who):
    runs = [read(who, i) for i in range(1, rounds + 1)]
    rows = []
    for k, (name, _) in enumerate(runs[0]):
        spans = [r[k][1] - (r[k - 1][1] if k else 0.0) for r in runs if k < len(r) and r[k][0] == name]
        rows.append((name, statistics.median(spans)))
    first = statistics.median(dict(r)["first frame presented"] for r in runs)
    return first, rows
a, anchor_rows = median_steps("anchor")
print(f"\nmedian to the first frame: anchor {a:.0f} ms")
results = {who: median_steps(who) for who in programs[1:]}
for who, (p, _) in results.items():
    print(f"  {who}: {p:.0f} ms ({p / a:.2f}x the anchor); its own part (beyond the anchor's start) "
          f"{p - a:.0f} ms = {(p - a) / a:.2f}x the anchor's whole start")
print("\nmedian time of each step since the one before (ms):")
print("  " + "".join(f"{who:>9}" for who in results) + "  step")
names = [name for name, _ in results["player"][1]]
for name in names:
    cells = []
    for who, (_, rows) in results.items():
        d = dict(rows)
        cells.append(f"{d[name]:9.1f}" if name in d else f"{'-':>9}")
    print("  " + "".join(cells) + "  " + name)
print("\nthe anchor's steps:")
for name, span in anchor_rows:
    print(f"  {span:9.1f}  {name}")
PY

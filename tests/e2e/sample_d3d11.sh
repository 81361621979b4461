#!/usr/bin/env bash
# The sample drawn through Direct3D 11: graphics start picks it (the test-play log shows its start
# lines and ends with no Direct3D 11 object left), and its title and Field map equal the software
# renderer's frames within 2 per channel. Text edges are left out of the comparison: the software
# renderer draws glyphs from its own cache with 16 coverage levels, the texture cache of the
# Direct3D back ends keeps the font's finer levels.
#   sample_d3d11.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-d3d11

start_with() { # renderer (software or d3d11), folder, arguments...
  local renderer=$1 folder=$2 overrides=$WINEDLLOVERRIDES; shift 2
  [ "$renderer" = software ] && overrides="$overrides;d3d9,d3d11=d"
  (cd "$folder" && WINEDLLOVERRIDES="$overrides" exec "$VD_WINE" Game.exe "$@" >"$folder/wine.out" 2>&1) &
  game_pid=$!
}
# Waits until three captures over two seconds are equal (the frames have settled: on a busy
# machine a fade can stand still for a moment), then keeps one.
same_shots() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" = 0 ]; }
settled_shot() { # window id, PNG file
  for _ in $(seq 40); do
    shoot "$1" "$work/a.png"; sleep 0.4; shoot "$1" "$work/b.png"
    same_shots "$work/a.png" "$work/b.png" || continue
    sleep 1.6; shoot "$1" "$work/a.png"
    same_shots "$work/a.png" "$work/b.png" && break
  done
  mv "$work/b.png" "$2"
}
# The pixels of two shots that differ by more than 2 in a channel outside the given rectangles
# (left top right bottom, each "l,t,r,b"); with TILES set, the count of 32 x 32 tiles that hold
# such pixels instead.
differing() { # first PNG, second PNG, rectangles...
  TILES=${TILES:-} python3 - "$@" <<'PY'
import os
import subprocess, sys
def rgb(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
a, b = rgb(sys.argv[1]), rgb(sys.argv[2])
size = subprocess.run(["identify", "-format", "%w", sys.argv[1]], capture_output=True, text=True).stdout
width = int(size or 0)
skip = [tuple(int(v) for v in r.split(",")) for r in sys.argv[3:]]
if not a or len(a) != len(b) or width == 0:
    print(-1); sys.exit()
count, tiles = 0, set()
for i in range(0, len(a), 3):
    if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) <= 2:
        continue
    x, y = (i // 3) % width, (i // 3) // width
    if not any(l <= x < r and t <= y < bo for l, t, r, bo in skip):
        count += 1
        tiles.add((x // 32, y // 32))
print(len(tiles) if os.environ.get("TILES") else count)
PY
}

shots() { # name, renderer, folder, arguments...
  local name=$1 renderer=$2 folder=$3; shift 3
  start_with "$renderer" "$folder" "$@"
  local id; id=$(game_window 40)
  check "$name on $renderer: the game window appears" [ -n "$id" ]
  [ -n "$id" ] || return
  dismiss_error_window "$id" "$folder"
  sleep 2
  settled_shot "$id" "$work/$name-$renderer.png"
  if [ -n "${MENU_KEY:-}" ]; then
    press "$id" "$MENU_KEY"; sleep 1.5
    settled_shot "$id" "$work/$name-menu-$renderer.png"
  fi
  close_window "$id"
  wait_game 30
}

# The title with its greeting, in test play so that the library writes its log.
# The program is linked into each folder where the file system allows it, else copied.
place_game() { mkdir -p "$1"; ln "$exe" "$1/Game.exe" 2>/dev/null || cp "$exe" "$1/Game.exe"; cp -r "$repo/sample/." "$1/"; }
title="$work/title"; place_game "$title"
printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$title/Game.ini"
shots title d3d11 "$title" Test_Of_Main
log=$title/Log.txt
check "the log shows the Direct3D 11 library loaded" grep -q 'd3d11.dll の読み込み.*成功' "$log"
check "the log lists the adapters" grep -q 'IDXGIAdapter を列挙' "$log"
check "the log shows feature level 11_0 or 11_1" grep -q '使用する機能レベル:D3D_FEATURE_LEVEL_11_[01]' "$log"
check "the log shows the screen format" grep -q '画面フォーマット:DXGI_FORMAT_' "$log"
check "the log ends with no Direct3D 11 object left" \
  [ "$(grep -a 'Direct3D11 のオブジェクト合計数' "$log" | tail -1 | sed 's/.*: *//' | tr -d '\r')" = 0 ]
rm -f "$title/Log.txt"
shots title software "$title" Test_Of_Main
# The title's name and the greeting's two lines are text; the greeting's cursor blinks.
n=$(differing "$work/title-software.png" "$work/title-d3d11.png" 140,180,500,250 10,300,640,365 304,436,336,460)
check "the title on Direct3D 11 equals the software frame within 2 per channel (differing: $n)" [ "$n" = 0 ]

# The Field map without the opening.
map="$work/map"; place_game "$map"
python3 "$repo/tools/make-sample-game.py" --out "$map/Data" --no-opening >/dev/null
printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$map/Game.ini"
shots map d3d11 "$map"
shots map software "$map"
# The pond's water animates and is left out. The villagers walk on their own, so they stand
# elsewhere in each run: the frames may differ in the few tiles where a villager stood in one run
# or the other (two villagers, each over at most 2 x 3 tiles, in both runs), nowhere else.
n=$(TILES=1 differing "$work/map-software.png" "$work/map-d3d11.png" 448,64,608,192)
few_tiles() { [ "$1" -ge 0 ] && [ "$1" -le 24 ]; }
check "the map on Direct3D 11 equals the software frame within 2 per channel but where villagers walk (tiles differing: $n)" \
  few_tiles "$n"
e2e_report sample_d3d11

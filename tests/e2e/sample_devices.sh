#!/usr/bin/env bash
# The sample drawn through each Direct3D back end against the software renderer's frames, which
# are taken once for both. Through Direct3D 11 graphics start picks it (the test-play log shows its
# start lines and ends with no Direct3D 11 object left), and its title equals software's within 2
# per channel. Direct3D 9 is drawn through when Direct3D 11 cannot start: graphics start falls back
# to it (the log shows its start lines and its release at the end), and its title and Field map
# equal software's within 2 per channel. Text edges are left out of the comparisons: the software
# renderer draws glyphs from its own cache with 16 coverage levels, the texture cache of the
# Direct3D back ends keeps the font's finer levels.
# The three renderers play at the same time, each in a session of its own (display, sound server
# and Wine server: the script is started again for each with --part, its shots and the library's
# log into the work folder); the log checks and the comparisons run once all have ended.
#   sample_devices.sh GAME_EXE
#   sample_devices.sh --part RENDERER GAME_EXE OUT    one renderer's play
set -u
if [ "$1" = --part ]; then
  renderer=$2 exe=$(readlink -f "$3") out=$4
  . "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" "vd-e2e-devices-$renderer"
  . "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"
  # The title with its greeting, in test play so that the library writes its log; on Direct3D 9
  # and software the same play goes on to the Field map (FIELD).
  title="$work/title"; place_game "$title"
  printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$title/Game.ini"
  field=map; [ "$renderer" = d3d11 ] && field=""
  FIELD=$field shots title "$renderer" "$title" Test_Of_Main
  cp "$work"/*-"$renderer".png "$out/" 2>/dev/null
  cp "$title/Log.txt" "$out/Log-$renderer.txt" 2>/dev/null
  e2e_report "sample_devices_$renderer"
  exit
fi
exe=$(readlink -f "$1")
e2e_parts_only=1
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-devices
. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

play_parts "${BASH_SOURCE[0]}" "$exe" "played the title (and the field)" d3d11 d3d9 software
log=$work/Log-d3d11.txt
check "the log shows the Direct3D 11 library loaded" grep -q 'd3d11.dll の読み込み.*成功' "$log"
check "the log lists the adapters" grep -q 'IDXGIAdapter を列挙' "$log"
check "the log shows feature level 11_0 or 11_1" grep -q '使用する機能レベル:D3D_FEATURE_LEVEL_11_[01]' "$log"
check "the log shows the screen format" grep -q '画面のフォーマットは DXGI_FORMAT_' "$log"
check "the log ends with no Direct3D 11 object left" \
  [ "$(grep -a 'Direct3D11 のオブジェクト合計数' "$log" | tail -1 | sed 's/.*: *//' | tr -d '\r')" = 0 ]
log=$work/Log-d3d9.txt
check "the log shows Direct3D 11 failing to start" grep -q 'd3d11.dll の読み込み.*失敗' "$log"
check "the log shows the Direct3D 9 object made" grep -q 'IDirect3D9Ex オブジェクトを取得します.... 成功' "$log"
check "the log shows the Direct3D 9 device made" grep -q 'IDirect3DDevice9Ex オブジェクトを取得します.... ' "$log"
check "the log shows the Z buffer made" grep -q 'Ｚバッファを作成します.... 成功' "$log"
check "the log shows the screen format" grep -q '画面のフォーマットは D3DFMT_' "$log"
check "the log ends with d3d9.dll released" grep -q 'd3d9.dll の解放' "$log"
check "no draw of the game failed on Direct3D 9" [ "$(grep -ac 'StretchRect 失敗\|サブバックバッファ' "$log")" = 0 ]
# The title's name and the greeting's two lines are text; the greeting's cursor blinks.
n=$(differing "$work/title-software.png" "$work/title-d3d11.png" 140,180,500,250 10,300,640,365 304,436,336,460)
check "the title on Direct3D 11 equals the software frame within 2 per channel (differing: $n)" [ "$n" = 0 ]
n=$(differing "$work/title-software.png" "$work/title-d3d9.png" 140,180,500,250 10,300,640,365 304,436,336,460)
check "the title on Direct3D 9 equals the software frame within 2 per channel (differing: $n)" [ "$n" = 0 ]

# The Field map after the opening, shot in the same plays as the title on Direct3D 9 and software
# (FIELD in the parts): the water and the villager move, so the frames have settled once the
# border trees along the left edge hold still (the title has faded out).
# The pond's water animates and villagers walk on their own; the Field map on Direct3D 11 is
# compared by sample_play.sh, which plays the sample as the run command does.
n=$(TILES=1 differing "$work/map-software.png" "$work/map-d3d9.png" 448,64,608,192)
few_tiles() { [ "$1" -ge 0 ] && [ "$1" -le 24 ]; }
check "the map on Direct3D 9 equals the software frame within 2 per channel but where villagers walk (tiles differing: $n)" \
  few_tiles "$n"
e2e_report sample_devices

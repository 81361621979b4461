#!/usr/bin/env bash
# The sample drawn through Direct3D 11: graphics start picks it (the test-play log shows its start
# lines and ends with no Direct3D 11 object left), and its title equals the software renderer's
# frame within 2 per channel. Text edges are left out of the comparison: the software
# renderer draws glyphs from its own cache with 16 coverage levels, the texture cache of the
# Direct3D back ends keeps the font's finer levels.
#   sample_d3d11.sh GAME_EXE
set -u
exe=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-d3d11

. "$(dirname "${BASH_SOURCE[0]}")/sample-compare.sh"

# The title with its greeting, in test play so that the library writes its log.
title="$work/title"; place_game "$title"
printf 'Start=0\nSoftModeFlag=0\nWindowModeFlag=1\n' >"$title/Game.ini"
shots title d3d11 "$title" Test_Of_Main
log=$title/Log.txt
check "the log shows the Direct3D 11 library loaded" grep -q 'd3d11.dll の読み込み.*成功' "$log"
check "the log lists the adapters" grep -q 'IDXGIAdapter を列挙' "$log"
check "the log shows feature level 11_0 or 11_1" grep -q '使用する機能レベル:D3D_FEATURE_LEVEL_11_[01]' "$log"
check "the log shows the screen format" grep -q '画面のフォーマットは DXGI_FORMAT_' "$log"
check "the log ends with no Direct3D 11 object left" \
  [ "$(grep -a 'Direct3D11 のオブジェクト合計数' "$log" | tail -1 | sed 's/.*: *//' | tr -d '\r')" = 0 ]
rm -f "$title/Log.txt"
shots title software "$title" Test_Of_Main
# The title's name and the greeting's two lines are text; the greeting's cursor blinks.
n=$(differing "$work/title-software.png" "$work/title-d3d11.png" 140,180,500,250 10,300,640,365 304,436,336,460)
check "the title on Direct3D 11 equals the software frame within 2 per channel (differing: $n)" [ "$n" = 0 ]

# The Field map after the opening is compared by sample_play.sh, which plays the sample as the
# run command does.
e2e_report sample_d3d11

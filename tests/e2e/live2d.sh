#!/usr/bin/env bash
# The Cubism core at library start, in test play on the software renderer: the stand-in beside
# Game.exe is loaded, logged and unloaded again; without it nothing mentions Live2D; a copy in the
# current folder alone is never loaded. No run leaves a block of the model or Live2D modules.
set -u
exe=$1 core=$2
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-live2d
loaded='Live2DCubismCore.dll の読み込みに成功しました'

run_sample() { # game folder, current folder
  local d=$1 here=$2
  printf 'Start=0\r\nSoftModeFlag=1\r\n' >"$d/Game.ini"
  launch_from=$here launch_game "$d" "$WINEDLLOVERRIDES" Test_Of_Main
  local id; game_window 40
  [ -n "$id" ] || { kill -9 "$game_pid" 2>/dev/null; wait "$game_pid" 2>/dev/null; return 1; }
  nap 1
  close_window "$id"
  wait_game 30
}
no_module_blocks() { ! grep -qE 'DiRaraz|VaRavu2VUzovoz4|RaVozURizAdor2EZorava4' "$1"; }
make_game() { mkdir -p "$1"; cp "$exe" "$1/Game.exe"; cp -r "$repo/sample/." "$1/"; }

d="$work/beside"; make_game "$d"; cp "$core" "$d/"
run_sample "$d" "$d"; rc=$?
log="$d/Log.txt"
check "core beside Game.exe: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "core beside Game.exe: one line mentions Live2D" [ "$(grep -c 'Live2D' "$log")" = 1 ]
check "core beside Game.exe: that line ends with the success text" grep -qE "$loaded"$'\r?$' "$log"
check "core beside Game.exe: the memory dump ran" grep -q 'Alloc memory dump' "$log"
check "core beside Game.exe: no block of the modules is left" no_module_blocks "$log"

d="$work/absent"; make_game "$d"
run_sample "$d" "$d"; rc=$?
log="$d/Log.txt"
check "no core: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "no core: no line mentions Live2D" bash -c "! grep -q Live2D '$log'"
check "no core: no block of the modules is left" no_module_blocks "$log"

# The game is started from another current folder, which holds the core.
d="$work/planted"; make_game "$d"; here="$work/current"; mkdir -p "$here"; cp "$core" "$here/"
run_sample "$d" "$here"; rc=$?
log=$(ls "$d/Log.txt" "$here/Log.txt" 2>/dev/null | head -1)
check "core in the current folder: the game runs and ends (got $rc)" [ "$rc" = 0 ]
check "core in the current folder: a log was written" [ -n "$log" ]
check "core in the current folder: it is not loaded" bash -c "! grep -q Live2D '${log:-/nonexistent}'"
check "core in the current folder: no block of the modules is left" no_module_blocks "${log:-/nonexistent}"

e2e_report live2d

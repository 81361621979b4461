#!/usr/bin/env bash
# Sets the machine up for x86_64 only (the libraries the player links), builds the game without debug information (the
# x86_64-release build) and plays the sample game. On a machine without a display
# the game runs under a virtual display: a screenshot of its window with the title and the greeting
# is left in build/sample-screenshot.png, then Enter plays through the opening and a screenshot of
# the field with the party is left in build/sample-screenshot-field.png. An optional renderer word
# picks what draws: d3d11 (the default: graphics start tries Direct3D 11 first), d3d9 or software;
# the others are switched off for Wine.
#   run-sample.sh [d3d11|d3d9|software]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
renderer=${1:-d3d11}
case "$renderer" in
  d3d11) off="" ;;
  d3d9) off="d3d11=d" ;;
  software) off="d3d9,d3d11=d" ;;
  *) echo "usage: run-sample.sh [d3d11|d3d9|software]" >&2; exit 2 ;;
esac
# The player's build is one of the set-up's steps, so that it starts once the libraries are built.
VD_SETUP_BUILD=x86_64-release "$here/setup.sh" play x86_64
"$here/build.sh" x86_64-release
. "$here/wine-env.sh"
if [ -n "$off" ]; then export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$off"; fi
game="$VD_ROOT/build/sample-game"
rm -rf "$game"; mkdir -p "$game"
cp "${VD_BUILD_DIR:-$VD_ROOT/build}/x86_64-release/game/Game.exe" "$game/"
cp -r "$VD_ROOT/sample/." "$game/"
if [ -n "${DISPLAY:-}" ]; then
  vd_wine_prefix
  cd "$game" && exec "$VD_WINE" Game.exe
fi
shot="$VD_ROOT/build/sample-screenshot.png" field="$VD_ROOT/build/sample-screenshot-field.png"
# No window manager runs on the virtual display, and Wine waits 2 s at the game window's end for
# one to mark it withdrawn: the stand-in the end-to-end tests use marks it, and does nothing else.
VD_TESTENV_PREFIX="$WINEPREFIX" "$here/test-env.sh" bash -c \
  'python3 "$1" & marker=$!; shift; bash "$@"; rc=$?; kill "$marker"; exit "$rc"' \
  _ "$VD_ROOT/tests/e2e/wm_state.py" "$here/play-and-shoot.sh" "$game" "$shot" "$field"
echo "screenshot of the title: $shot"
echo "screenshot of the field after the opening: $field"

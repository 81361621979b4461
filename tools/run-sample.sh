#!/usr/bin/env bash
# Sets the machine up for x86_64 only, builds the game without debug information (the
# x86_64-release build) and plays the sample game. On a machine without a display
# the game runs under a virtual display for a few seconds and a screenshot of its window is left in
# build/sample-screenshot.png.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh" x86_64
"$here/build.sh" x86_64-release
. "$here/wine-env.sh"
game="$VD_ROOT/build/sample-game"
rm -rf "$game"; mkdir -p "$game"
cp "${VD_BUILD_DIR:-$VD_ROOT/build}/x86_64-release/game/Game.exe" "$game/"
cp -r "$VD_ROOT/sample/." "$game/"
if [ -n "${DISPLAY:-}" ]; then
  vd_wine_prefix
  cd "$game" && exec "$VD_WINE" Game.exe
fi
shot="$VD_ROOT/build/sample-screenshot.png"
"$here/test-env.sh" bash "$here/play-and-shoot.sh" "$game" "$shot"
echo "screenshot of the game window: $shot"

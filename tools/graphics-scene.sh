#!/usr/bin/env bash
# Draws the fixed test scene (graphs plain, stretched, on four points and rotated, shapes, blends)
# through the library on one renderer and prints the path of the PNG it saved:
#   graphics-scene.sh d3d11|d3d9|software [OUT.png]
# Builds first. Without a display it runs under a private virtual display (tools/test-env.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
renderer=${1:-}
case $renderer in
  d3d11 | d3d9 | software) ;;
  *) echo "usage: graphics-scene.sh d3d11|d3d9|software [OUT.png]" >&2; exit 2 ;;
esac
. "$here/env.sh"
build="${VD_BUILD_DIR:-$VD_ROOT/build}"
out=$(readlink -f "${2:-$build/graphics-scene-$renderer.png}")
if [ -z "${VD_SCENE_BUILT:-}" ]; then
  "$here/build.sh" x86_64 >/dev/null
fi
if [ -z "${DISPLAY:-}" ]; then
  exec env VD_SCENE_BUILT=1 "$here/test-env.sh" "$here/graphics-scene.sh" "$renderer" "$out"
fi
. "$here/wine-env.sh"
vd_wine_prefix
log=$(mktemp "${TMPDIR:-/tmp}/vd-scene.$$.XXXXXX")
trap 'rm -f "$log"' EXIT
rm -f "$out"
set +e
(cd "$(dirname "$out")" && VD_RUN_TIMEOUT=120 vd_wine_run "$log" "$build/x86_64/tests/graphics_scene.exe" \
  "$renderer" "Z:$out")
rc=$?
set -e
if [ "$rc" != 0 ] || [ ! -f "$out" ]; then
  echo "the scene was not drawn on $renderer:" >&2
  tr -d '\r' <"$log" >&2
  exit 1
fi
echo "$out"

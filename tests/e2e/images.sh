#!/usr/bin/env bash
# Image files on the screen: one picture in every format the readers know, loaded as graphs in
# software mode and drawn side by side, is compared pixel by pixel with a screenshot taken from
# the X server.
#   images.sh LIBRARY_TESTS_EXE
set -u
library_tests=$(readlink -f "$1")
. "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh" vd-e2e-images
wait_file() { # path, seconds
  for _ in $(seq $(( $2 * 10 ))); do [ -e "$1" ] && return 0; nap 0.1; done
  return 1
}

d="$work/shot"; mkdir -p "$d"
(cd "$d" && VD_IMAGE_SHOT_DIR="Z:$d" exec "$VD_WINE" "$library_tests" \
   --gtest_filter=ImageScreenshot.* >"$d/wine.out" 2>&1) &
pid=$!
if wait_file "$d/ready" 60 && id=$(find_window '^VdImages$' 10); then
  n=$(shoot_until_equal "$id" "$d/expected.ppm" "$d/shot.png" 30)
  read -r _ _ w h <<<"$(geometry "$id")"
  check "client area 320x240 (got ${w}x$h)" [ "$w $h" = "320 240" ]
  check "the screenshot equals the decoded pixels (differing pixels: $n)" [ "$n" = 0 ]
else
  check "the image test window appears" false
fi
touch "$d/done"
wait_pid "$pid" 60; rc=$?
check "the image test passes (exit $rc)" [ "$rc" = 0 ]
[ "$rc" = 0 ] || cat "$d/wine.out"
e2e_report images

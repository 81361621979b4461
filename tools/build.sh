#!/usr/bin/env bash
# Configures (once) and builds the player for one or more targets: build.sh [x86_64|i686]...
# VD_BUILD_DIR chooses another build folder (default build/ in the checkout).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(x86_64 i686)
for arch in "${targets[@]}"; do
  triple=$arch-w64-mingw32
  b="${VD_BUILD_DIR:-$VD_ROOT/build}/$arch"
  if [ ! -f "$b/build.ninja" ]; then
    cmake -S "$VD_ROOT" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$VD_ROOT/cmake/toolchain-$triple.cmake" \
      -DVD_DEPS_DIR="$VD_CACHE/$triple" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$VD_ROOT/tools/wine-run.sh" \
      -DVD_BUILD_TESTS="$([ "$arch" = x86_64 ] && echo ON || echo OFF)"
  fi
  cmake --build "$b"
done

#!/usr/bin/env bash
# Configures (once) and builds the player: build.sh [x86_64|i686|x86_64-release]...
# x86_64 is the build with the tests; i686 builds the same program and tools without tests, since
# it cannot run here; x86_64-release is the game alone, for playing. None has debug information. VD_BUILD_DIR chooses another build folder (default build/ in the checkout).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=(x86_64 i686)
for target in "${targets[@]}"; do
  arch=${target%-release}
  triple=$arch-w64-mingw32
  b="${VD_BUILD_DIR:-$VD_ROOT/build}/$target"
  release=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
    -DVD_BUILD_TESTS=OFF)
  what=()
  if [ "$target" != "$arch" ]; then
    settings=("${release[@]}" -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s)
    what=(--target Game)
  elif [ "$arch" = i686 ]; then
    # Nothing of the i686 build runs here: it only has to compile and link, and debug information
    # would make it slower for nobody.
    settings=("${release[@]}")
  else
    # The library and the game compile exactly as for playing: what the run command compiled
    # comes from the compiler cache here, and the tests check the objects a player gets.
    settings=("${release[@]}" -DVD_BUILD_TESTS=ON)
  fi
  if [ ! -f "$b/build.ninja" ]; then
    if [ "$target" = x86_64 ] && [ ! -f "$VD_CACHE/$triple/googletest/.built" ]; then
      echo "build.sh: the x86_64 build has the tests, which need googletest: run tools/setup.sh tests x86_64" >&2
      exit 1
    fi
    cmake -S "$VD_ROOT" -B "$b" -G Ninja "${settings[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$VD_ROOT/cmake/toolchain-$triple.cmake" \
      -DVD_DEPS_DIR="$VD_CACHE/$triple" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$VD_ROOT/tools/wine-run.sh"
  fi
  cmake --build "$b" "${what[@]}"
done

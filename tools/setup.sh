#!/usr/bin/env bash
# Prepares a Debian 12 machine to build the player: installs the packages, builds the locales the
# tests use and cross-builds the static libraries for the Windows targets named into a cache
# outside the checkout:
#   setup.sh [play|tests|bench] [x86_64|i686]...
# `play` builds only the libraries the player links (what tools/run-sample.sh needs) and makes the
# Wine prefix the sample plays in; `tests`, the default, adds googletest, which only the test
# programs link, and `bench` pixman, which only the benchmarks link, for x86_64 (the one target whose
# tests and benchmarks build). Both targets unless named. Steps that do not need each other run at the same time, each with all
# cores; every finished step is skipped when run again, and the time each step took is printed at
# the end. VD_SETUP_BUILD names builds of the player (build.sh's words, e.g. x86_64-release) made
# as steps of their own, each once the libraries of its target are built.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"
. "$here/setup-steps.sh"
wanted=tests
case ${1:-} in play|tests|bench) wanted=$1; shift ;; esac
if [ $# -gt 0 ]; then
  VD_TARGETS=""
  for arch in "$@"; do
    case $arch in
      x86_64|i686) VD_TARGETS+="${VD_TARGETS:+ }$arch-w64-mingw32" ;;
      *) echo "usage: setup.sh [play|tests|bench] [x86_64|i686]... ('$arch' is neither)" >&2; exit 2 ;;
    esac
  done
fi

die() { printf '%s\n' "$*" >&2; exit 1; }

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
logs="$VD_CACHE/build"
mkdir -p "$logs" "$VD_CACHE/src"

# --- Debian packages -------------------------------------------------------------------------
# What the libraries' builds need (the cross compilers, the build tools, the tools that fetch and
# unpack Debian's sources, googletest's sources): the builds start once these are in.
build_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  mingw-w64-x86-64-dev mingw-w64-i686-dev libz-mingw-w64-dev
  cmake ninja-build pkg-config autoconf automake libtool make dpkg-dev nasm googletest python3 ccache
)
# What building the player, playing it and its tests need besides: installed while the libraries
# build (Wine with its recommended packages, the GStreamer plugins it plays movies and sounds with).
run_packages=(
  xvfb x11-apps x11-utils xdotool imagemagick fonts-vlgothic pulseaudio pulseaudio-utils locales openssl
)
missing_packages() { # package...
  local -A installed=()
  local p
  while read -r p; do installed[$p]=1; done < <(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
    awk '/ install ok installed$/{print $1}')
  for p in "$@"; do [ -n "${installed[$p]:-}" ] || echo "$p"; done
}
install_build_packages() {
  local need fresh_sources=""
  # The libraries are built from Debian's sources of the main archive: the entries go in before the
  # package lists are read, so that one update serves both.
  if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    echo "adding deb-src entries for the main archive"
    $SUDO tee /etc/apt/sources.list.d/vaded-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    fresh_sources=1
  fi
  need=$(missing_packages "${build_packages[@]}" "${run_packages[@]}" wine wine64)
  if [ -n "$need" ] || [ -n "$fresh_sources" ]; then
    $SUDO apt-get update -qq || die "apt-get update"
  fi
  need=$(missing_packages "${build_packages[@]}")
  if [ -n "$need" ]; then
    echo "installing Debian packages: $(echo $need)"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get install -y -qq --no-install-recommends "${build_packages[@]}" >/dev/null || die "installing packages"
  else
    echo "every package the builds need is installed already"
  fi
}
install_run_packages() {
  local need
  need=$(missing_packages "${run_packages[@]}" wine wine64)
  if [ -n "$need" ]; then
    echo "installing Debian packages: $(echo $need)"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get install -y -qq --no-install-recommends "${run_packages[@]}" >/dev/null || die "installing packages"
    $SUDO apt-get install -y -qq wine wine64 >/dev/null || die "installing wine"
  else
    echo "every package is installed already"
  fi
}

# Wine garbles non-ASCII text under a LANG that glibc lacks.
build_locales() {
  local loc
  for loc in ja_JP en_US; do
    if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
      echo "building locale $loc.UTF-8"
      $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8" || die "locale $loc"
    fi
  done
}

# --- libraries -------------------------------------------------------------------------------
# name, Debian source package, pinned version, the libraries it is built against
libraries=(
  "libpng libpng1.6 1.6.39-2+deb12u5"
  "libjpeg libjpeg-turbo 1:2.1.5-2"
  "tiff tiff 4.5.0-6+deb12u4"
  "ogg libogg 1.3.5-3"
  "vorbis libvorbis 1.3.7-1 ogg"
  "opus opus 1.3.1-3"
  "opusfile opusfile 0.12-4 ogg opus"
  "theora libtheora 1.1.1+dfsg.1-16.1+deb12u1 ogg"
  "bullet bullet 3.24+dfsg-2"
)
# The longest chain of builds: Opus takes the longest of all and Opusfile waits for it (and for
# Ogg). These run at normal priority; every other build yields the processor to them, so the
# set-up ends when this chain does instead of when all builds, started together, share the cores.
longest_chain=" ogg opus opusfile "

# Only the test programs link googletest; only the benchmarks link pixman, the yardstick their
# blits are measured against.
test_libraries=(
  "googletest googletest local"
)
bench_libraries=(
  "pixman pixman 0.42.2-1"
)

# The archive may lack a package's Debian changes (pixman's .diff.gz answers 404) while the
# upstream tarball is there: use that tarball alone once the signed .dsc vouches for it.
unpack_upstream() { # folder holding what apt-get source left behind
  local dir=$1 dsc tarball sum
  dsc=$(find "$dir" -maxdepth 1 -name '*.dsc' | head -1)
  tarball=$(find "$dir" -maxdepth 1 -name '*.orig.tar.*' | head -1)
  [ -n "$dsc" ] && [ -n "$tarball" ] || return 1
  sum=$(awk -v f="$(basename "$tarball")" '/^Checksums-Sha256:/{on=1; next} /^[^ ]/{on=0} on && $3==f {print $1}' "$dsc")
  [ -n "$sum" ] && echo "$sum  $tarball" | sha256sum -c - || return 1
  tar -xf "$tarball" -C "$dir"
}

source_folder() { # source package, version
  echo "$VD_CACHE/src/$1-${2//[:+]/_}"
}

fetch_source() { # source package, version
  local pkg=$1 ver=$2 dir
  dir=$(source_folder "$pkg" "$ver")
  rm -rf "$dir"; mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$pkg=$ver") ||
    (cd "$dir" && apt-get source -qq "$pkg") ||
    unpack_upstream "$dir" ||
    die "fetching the source of $pkg failed"
  touch "$dir/.unpacked"
}

# The unpacked tree inside a fetched source folder.
unpacked_tree() { # source package, version
  find "$(source_folder "$1" "$2")" -mindepth 1 -maxdepth 1 -type d | head -1
}

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

build_library() { # name, source folder, target, prefix
  local name=$1 src=$2 target=$3 prefix=$4
  local b="$VD_CACHE/build/$target/$(basename "$prefix")"
  rm -rf "$b" "$prefix"; mkdir -p "$b"
  local cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$VD_ROOT/cmake/toolchain-$target.cmake"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_FIND_ROOT_PATH="$VD_DEPS_ROOTS"
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)
  local host=$target cc="$target-gcc-posix" cxx="$target-g++-posix"
  local auto_env=(CC="$cc" CXX="$cxx" AR="$target-ar" RANLIB="$target-ranlib" PKG_CONFIG_LIBDIR="$VD_PKG_LIBDIR"
    PKG_CONFIG_PATH= CPPFLAGS="-D_FORTIFY_SOURCE=0 $VD_DEPS_CPPFLAGS" LDFLAGS="$VD_DEPS_LDFLAGS" CFLAGS="-O2")
  case $name in
    libpng)
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF && cmake --build "$b" && cmake --install "$b" ;;
    libjpeg)
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
        -DWITH_JPEG8=ON && cmake --build "$b" && cmake --install "$b" ;;
    tiff)
      local off=()
      for o in tiff-tools tiff-tests tiff-contrib tiff-docs zlib libdeflate pixarlog jpeg old-jpeg jbig lerc lzma zstd webp cxx; do off+=("-D$o=OFF"); done
      # Its public header includes <windows.h> for one handle type: the lean form of that header
      # is a third of the library's compile time less.
      cmake -S "$src" -B "$b" "${cmake_common[@]}" "${off[@]}" -DCMAKE_C_FLAGS="-DWIN32_LEAN_AND_MEAN" &&
        cmake --build "$b" && cmake --install "$b" ;;
    ogg|vorbis)
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF && cmake --build "$b" && cmake --install "$b" ;;
    opus)
      # Its CMake build configures in seconds where the configure script took most of a minute; the
      # source lacks the file that would pick a build type when none is given (one is given here).
      [ -f "$src/opus_buildtype.cmake" ] || : >"$src/opus_buildtype.cmake" || return
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -DOPUS_STACK_PROTECTOR=OFF -DOPUS_BUILD_PROGRAMS=OFF \
        -DBUILD_TESTING=OFF && cmake --build "$b" && cmake --install "$b" || return
      # That build's pkg-config file gives the library's interface version (0.8.0) as the package's,
      # which Opusfile's check of "opus >= 1.0.1" refuses: the package's own version goes in.
      local version
      version=$(sed -n 's/^PACKAGE_VERSION="\(.*\)"$/\1/p' "$src/package_version")
      [ -n "$version" ] && sed -i "s/^Version: .*/Version: $version/" "$prefix/lib/pkgconfig/opus.pc" ;;
    opusfile)
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-http --disable-examples --disable-doc >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null) ;;
    theora)
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-examples --disable-oggtest --disable-vorbistest --disable-sdltest >/dev/null &&
        make -j"$jobs" -C lib >/dev/null && make -C lib install >/dev/null && make -C include install >/dev/null) ;;
    bullet)
      # The three libraries the player links, from the source files that Bullet's own files of each
      # library include, in parts of 12: each part compiles at once on a core of its own, where one
      # file a library left the set-up waiting a minute on its largest.
      local lib part pid failed=0 pids=()
      mkdir -p "$prefix/lib" "$prefix/include/bullet" || return
      for lib in LinearMath BulletCollision BulletDynamics; do
        grep '^#include' "$src/src/bt${lib}All.cpp" | split -l 12 -d --additional-suffix=.cpp - "$b/$lib-" || return
        for part in "$b/$lib-"*.cpp; do
          "$target-g++-posix" -O3 -DNDEBUG -I"$src/src" -c "$part" -o "${part%.cpp}.o" &
          pids+=($!)
        done
      done
      for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
      [ "$failed" = 0 ] || return 1
      for lib in LinearMath BulletCollision BulletDynamics; do
        "$target-ar" rcs "$prefix/lib/lib$lib.a" "$b/$lib-"*.o || return
      done
      (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;) ;;
    pixman)
      # Only the library itself: its tests and demos want a host to run on.
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-openmp --disable-gtk --disable-libpng >/dev/null &&
        make -j"$jobs" -C pixman >/dev/null && make -C pixman install >/dev/null && make install-pkgconfigDATA >/dev/null) ;;
    googletest)
      # No test uses the mocking library.
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -Dgtest_force_shared_crt=OFF -DBUILD_GMOCK=OFF \
        -Dgtest_disable_pthreads=OFF && cmake --build "$b" && cmake --install "$b" ;;
  esac
}

# The libraries a target gets, one entry of the tables above a line.
target_libraries() { # target
  printf '%s\n' "${libraries[@]}"
  [ "$1" = x86_64-w64-mingw32 ] || return 0
  if [ "$wanted" = tests ]; then printf '%s\n' "${test_libraries[@]}"; fi
  if [ "$wanted" = bench ]; then printf '%s\n' "${bench_libraries[@]}"; fi
}

# What a built library is marked with: its version (for googletest, the installed package's).
library_key() { # source package, version
  if [ "$2" = local ]; then dpkg-query -W -f='${Version}' "$1" 2>/dev/null; else echo "$2"; fi
}

# Builds a library into its prefix, finding the others of its target through all their prefixes,
# and marks it built with its version.
build_and_mark() { # name, source package, version, target
  local name=$1 pkg=$2 ver=$3 target=$4 src other p
  local prefix="$VD_CACHE/$target/$name"
  VD_DEPS_ROOTS="/usr/$target" VD_PKG_LIBDIR="" VD_DEPS_CPPFLAGS="" VD_DEPS_LDFLAGS=""
  while read -r other _; do
    p="$VD_CACHE/$target/$other"
    VD_DEPS_ROOTS+=";$p"; VD_PKG_LIBDIR+="${VD_PKG_LIBDIR:+:}$p/lib/pkgconfig"
    VD_DEPS_CPPFLAGS+=" -I$p/include"; VD_DEPS_LDFLAGS+=" -L$p/lib"
  done < <(target_libraries "$target")
  if [ "$ver" = local ]; then src=/usr/src/$pkg; else src=$(unpacked_tree "$pkg" "$ver"); fi
  build_library "$name" "$src" "$target" "$prefix" || return
  library_key "$pkg" "$ver" >"$prefix/.built"
}

# Runs a step's command at a lower priority (the step runs in a subshell of its own, which its
# processes inherit the priority from).
yielding() { # command...
  renice -n 10 -p "$BASHPID" >/dev/null
  "$@"
}

# The Wine prefix the sample plays in, made while the libraries build.
wine_prefix() {
  . "$here/wine-env.sh"
  vd_wine_prefix
}

step_add packages "$logs/setup-packages.log" "" install_build_packages
step_add run-packages "$logs/setup-run-packages.log" "packages" install_run_packages
step_add locales "$logs/setup-locales.log" "run-packages" build_locales
[ "$wanted" != play ] || step_add wine-prefix "$logs/setup-wine-prefix.log" "run-packages" wine_prefix
# The prefix the test runs start from (x86_64 is the one target whose tests run), made with the
# locale the tests use.
if [ "$wanted" = tests ] && [[ " $VD_TARGETS " == *" x86_64-w64-mingw32 "* ]]; then
  step_add test-prefix "$logs/setup-test-prefix.log" "run-packages locales" "$here/test-prefix.sh"
fi
declare -A fetching=()
cached=()
for target in $VD_TARGETS; do
  while read -r name pkg ver needs; do
    key=$(library_key "$pkg" "$ver" || true)
    built="$VD_CACHE/$target/$name/.built"
    if [ -n "$key" ] && [ -f "$built" ] && [ "$(cat "$built")" = "$key" ]; then cached+=("$name/${target%%-*}"); continue; fi
    after="packages"
    if [ "$ver" != local ]; then
      if [ ! -f "$(source_folder "$pkg" "$ver")/.unpacked" ] && [ -z "${fetching[$pkg]:-}" ]; then
        fetching[$pkg]=1
        step_add "fetch:$pkg" "$(source_folder "$pkg" "$ver").log" "packages" fetch_source "$pkg" "$ver"
      fi
      after+=" fetch:$pkg"
    fi
    for need in $needs; do after+=" build:$need/${target%%-*}"; done
    yield=()
    [[ $longest_chain == *" $name "* ]] || yield=(yielding)
    step_add "build:$name/${target%%-*}" "$logs/$target-$name.log" "$after" \
      "${yield[@]}" build_and_mark "$name" "$pkg" "$ver" "$target"
  done < <(target_libraries "$target")
done

# A build of the player named in VD_SETUP_BUILD (build.sh's words; the run command names its own)
# starts as soon as the libraries of its target are built, while the packages the play needs are
# still installing: Wine's packages took longer than the longest library, and the build waited for
# them with nothing to wait for. Its compiler cache is among the builds' packages, so that the
# build's first configuration finds it.
if [ -n "${VD_SETUP_BUILD:-}" ]; then
  for build in $VD_SETUP_BUILD; do
    target=${build%-release}-w64-mingw32
    after="packages"
    while read -r name _; do after+=" build:$name/${target%%-*}"; done < <(target_libraries "$target")
    step_add "build:$build" "$logs/setup-build-$build.log" "$after" "$here/build.sh" "$build"
  done
fi
[ ${#cached[@]} = 0 ] || printf '[setup] built before: %s\n' "${cached[*]}"
status=0
steps_run || status=$?
steps_times
[ "$status" = 0 ] || exit 1
printf '[setup] ready: libraries in %s\n' "$VD_CACHE"

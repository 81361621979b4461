#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test the player: installs the packages, builds the
# locales the tests use and cross-builds the static libraries for the Windows targets named
# (setup.sh [x86_64|i686]..., both by default) into a cache outside the checkout. Safe to run
# again: every finished step is skipped.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/env.sh"
if [ $# -gt 0 ]; then
  VD_TARGETS=""
  for arch in "$@"; do
    case $arch in
      x86_64|i686) VD_TARGETS+="${VD_TARGETS:+ }$arch-w64-mingw32" ;;
      *) echo "setup.sh: unknown target '$arch' (x86_64 or i686)" >&2; exit 2 ;;
    esac
  done
fi

say() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] FAILED: %s\n' "$*" >&2; exit 1; }

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"

# --- Debian packages -------------------------------------------------------------------------
plain_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  mingw-w64-x86-64-dev mingw-w64-i686-dev libz-mingw-w64-dev
  cmake ninja-build pkg-config autoconf automake libtool make dpkg-dev
  xvfb x11-apps x11-utils xdotool imagemagick nasm fonts-vlgothic
  pulseaudio pulseaudio-utils locales googletest ccache python3 openssl
)
need=()
for p in "${plain_packages[@]}" wine wine64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  say "installing Debian packages: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq || die "apt-get update"
  $SUDO apt-get install -y -qq --no-install-recommends "${plain_packages[@]}" >/dev/null || die "installing packages"
  $SUDO apt-get install -y -qq wine wine64 >/dev/null || die "installing wine"
fi

# Wine garbles non-ASCII text under a LANG that glibc lacks.
for loc in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
    say "building locale $loc.UTF-8"
    $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8" || die "locale $loc"
  fi
done

# --- source packages ---------------------------------------------------------------------------
if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  say "adding deb-src entries for the main archive"
  $SUDO tee /etc/apt/sources.list.d/vaded-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $SUDO apt-get update -qq || die "apt-get update (sources)"
fi

# name, Debian source package, pinned version
libraries=(
  "libpng libpng1.6 1.6.39-2+deb12u5"
  "libjpeg libjpeg-turbo 1:2.1.5-2"
  "tiff tiff 4.5.0-6+deb12u4"
  "ogg libogg 1.3.5-3"
  "vorbis libvorbis 1.3.7-1"
  "opus opus 1.3.1-3"
  "opusfile opusfile 0.12-4"
  "theora libtheora 1.1.1+dfsg.1-16.1+deb12u1"
  "bullet bullet 3.24+dfsg-2"
  "googletest googletest local"
  # Only the benchmarks link it, as the yardstick their blits are measured against.
  "pixman pixman 0.42.2-1"
)

mkdir -p "$VD_CACHE/src"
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

fetch_source() { # source package, version -> prints unpacked folder
  local pkg=$1 ver=$2 dir="$VD_CACHE/src/$1-${2//[:+]/_}"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg=$ver" >/dev/null 2>"$dir/fetch.log") ||
      (cd "$dir" && apt-get source -qq "$pkg" >/dev/null 2>>"$dir/fetch.log") ||
      unpack_upstream "$dir" >>"$dir/fetch.log" 2>&1 ||
      die "fetching the source of $pkg (see $dir/fetch.log)"
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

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
      cmake -S "$src" -B "$b" "${cmake_common[@]}" "${off[@]}" && cmake --build "$b" && cmake --install "$b" ;;
    ogg|vorbis)
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF && cmake --build "$b" && cmake --install "$b" ;;
    opus)
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-doc --disable-extra-programs >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null) ;;
    opusfile)
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-http --disable-examples --disable-doc >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null) ;;
    theora)
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-examples --disable-oggtest --disable-vorbistest --disable-sdltest >/dev/null &&
        make -j"$jobs" -C lib >/dev/null && make -C lib install >/dev/null && make -C include install >/dev/null) ;;
    bullet)
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -DBUILD_BULLET3=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF \
        -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF \
        -DINSTALL_LIBS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON &&
        cmake --build "$b" --target LinearMath BulletCollision BulletDynamics &&
        mkdir -p "$prefix/lib" "$prefix/include/bullet" &&
        find "$b" -name 'lib*.a' -exec cp {} "$prefix/lib/" \; &&
        (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;) ;;
    pixman)
      # Only the library itself: its tests and demos want a host to run on.
      (cd "$b" && env "${auto_env[@]}" "$src/configure" --host="$host" --prefix="$prefix" --disable-shared \
        --enable-static --disable-openmp --disable-gtk --disable-libpng >/dev/null &&
        make -j"$jobs" -C pixman >/dev/null && make -C pixman install >/dev/null && make install-pkgconfigDATA >/dev/null) ;;
    googletest)
      cmake -S "$src" -B "$b" "${cmake_common[@]}" -Dgtest_force_shared_crt=OFF -DBUILD_GMOCK=ON \
        -Dgtest_disable_pthreads=OFF && cmake --build "$b" && cmake --install "$b" ;;
  esac
}

for target in $VD_TARGETS; do
  # Every library of a target is found through the prefixes of all of them.
  VD_DEPS_ROOTS="/usr/$target" VD_PKG_LIBDIR="" VD_DEPS_CPPFLAGS="" VD_DEPS_LDFLAGS=""
  for entry in "${libraries[@]}"; do
    read -r name _ <<<"$entry"; p="$VD_CACHE/$target/$name"
    VD_DEPS_ROOTS+=";$p"; VD_PKG_LIBDIR+="${VD_PKG_LIBDIR:+:}$p/lib/pkgconfig"
    VD_DEPS_CPPFLAGS+=" -I$p/include"; VD_DEPS_LDFLAGS+=" -L$p/lib"
  done
  for entry in "${libraries[@]}"; do
    read -r name pkg ver <<<"$entry"
    prefix="$VD_CACHE/$target/$name"
    key="$ver"
    if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$key" ]; then continue; fi
    if [ "$ver" = local ]; then src=/usr/src/googletest; key=$(dpkg-query -W -f='${Version}' googletest)
      if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$key" ]; then continue; fi
    fi
    say "building $name $key for $target"
    [ "$ver" = local ] || src=$(fetch_source "$pkg" "$ver")
    log="$VD_CACHE/build/$target-$name.log"; mkdir -p "$(dirname "$log")"
    if ! build_library "$name" "$src" "$target" "$prefix" >"$log" 2>&1; then
      tail -20 "$log" >&2
      die "building $name for $target (full log: $log)"
    fi
    echo "$key" >"$prefix/.built"
  done
done
say "ready: libraries in $VD_CACHE"

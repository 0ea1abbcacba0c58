#!/usr/bin/env bash
# The Windows part of the set-up, run only by `make windows` and `make test-windows`: the
# 32-bit mingw-w64 toolchain, wine with the i386 GL stack its Direct3D and OpenGL need, and
# SDL2, libsodium and GoogleTest cross-built from Debian's own source packages into
# <build-win>/deps. Safe to run again: packages are installed only when missing and each
# library is rebuilt only when its sources are newer than its installed copy.
# Usage: bootstrap-windows.sh <build-win folder> [bench]  (bench: Google Benchmark too)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$(mkdir -p "${1:?usage: bootstrap-windows.sh BUILD_WIN}" && cd "$1" && pwd)
deps=$out/deps
toolchain=$root/cmake/mingw-w64-i686.cmake
jobs=${JOBS:-2}

packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386
  libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libxrandr2:i386 libxcursor1:i386 libxi6:i386
  libxinerama1:i386 libxcomposite1:i386 libfreetype6:i386
  autoconf automake libtool dpkg-dev make cmake ninja-build ccache xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The source packages need deb-src lines for the archive this machine already uses.
src_list=/etc/apt/sources.list.d/ostrevane-deb-src.sources
need_update=0
if [ ${#missing[@]} -gt 0 ] || [ ! -e "$src_list" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bootstrap-windows: missing packages or deb-src entries; run as root: $0 $*" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  if [ ! -e "$src_list" ]; then
    python3 "$here/deb_src_entries.py" >"$src_list.tmp"
    mv "$src_list.tmp" "$src_list"
  fi
  need_update=1
fi
if [ $need_update -eq 1 ]; then
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap-windows: installing ${missing[*]}"
  apt-get install -y --no-install-recommends -qq "${missing[@]}"
fi

# fetch <source package> : unpacks Debian's source of it under deps/src once.
fetch() {
  local dir
  dir=$(ls -d "$deps/src/$1"-*/ 2>/dev/null | head -n1 || true)
  if [ -z "$dir" ]; then
    mkdir -p "$deps/src"
    (cd "$deps/src" && apt-get source -qq "$1" >/dev/null)
    dir=$(ls -d "$deps/src/$1"-*/ | head -n1)
  fi
  echo "${dir%/}"
}

# up_to_date <stamp> <source dir>: the stamp is newer than every file of the sources.
up_to_date() {
  [ -e "$1" ] && [ -z "$(find "$2" -newer "$1" -print -quit)" ]
}

mkdir -p "$deps"

sodium=$(fetch libsodium)
if ! up_to_date "$deps/.libsodium" "$sodium"; then
  echo "bootstrap-windows: building libsodium for i686"
  rm -rf "$out/deps-build/libsodium" && mkdir -p "$out/deps-build" && cp -a "$sodium" "$out/deps-build/libsodium"
  (cd "$out/deps-build/libsodium" && autoreconf -if >/dev/null 2>&1 &&
    ./configure -q --host=i686-w64-mingw32 --prefix="$deps" --disable-shared --enable-static \
      CC=i686-w64-mingw32-gcc-posix >/dev/null &&
    make -s -j"$jobs" >/dev/null && make -s install >/dev/null)
  touch "$deps/.libsodium"
fi

# cmake_dep <name> <source dir> [cmake options...]: configure, build, install with the toolchain.
cmake_dep() {
  local name=$1 src=$2
  shift 2
  if ! up_to_date "$deps/.$name" "$src"; then
    echo "bootstrap-windows: building $name for i686"
    rm -rf "$out/deps-build/$name"
    cmake -S "$src" -B "$out/deps-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOSTREVANE_DEPS="$deps" -DCMAKE_INSTALL_PREFIX="$deps" "$@" >/dev/null
    cmake --build "$out/deps-build/$name" -j "$jobs" >/dev/null
    cmake --install "$out/deps-build/$name" >/dev/null
    touch "$deps/.$name"
  fi
}

sdl=$(fetch libsdl2)
cmake_dep sdl2 "$sdl" -DSDL_TEST=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON
cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

if [ "${2:-}" = bench ]; then
  bench=$(fetch benchmark)
  # Its version comes from git, which a source package does not have.
  cmake_dep benchmark "$bench" -DGIT_VERSION="${bench##*-}" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON
fi

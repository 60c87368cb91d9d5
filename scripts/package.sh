#!/bin/sh
# Builds the Debian package of VELOR: a Release build installed under /usr,
# packed by cpack with the dependencies dpkg-shlibdeps reads from the
# programs.  The package is left in build-package/ and its name printed.
#   scripts/package.sh            then:  sudo apt install ./build-package/velor_*.deb
set -eu
cd "$(dirname "$0")/.."
missing=""
need() { case " $missing " in *" $1 "*) ;; *) missing="$missing $1" ;; esac; }
for tool in cmake:cmake cpack:cmake g++:g++ make:make dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file gzip:gzip; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || need "${tool#*:}"
done
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncurses.h ] || need libncurses-dev
[ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
[ -f /usr/include/png.h ] || need libpng-dev
# The package carries the plot window, so SDL2 is not optional here.
command -v pkg-config >/dev/null 2>&1 || need pkg-config
pkg-config --exists sdl2 2>/dev/null || [ -f /usr/include/SDL2/SDL.h ] || need libsdl2-dev
if [ -n "$missing" ]; then
  echo "package: tools are missing; install them with:  apt-get install$missing" >&2
  exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELOR_BENCH=OFF >/dev/null
cmake --build build-package -j"$jobs"
(cd build-package && cpack -G DEB)
deb=$(ls -t build-package/velor_*.deb | head -n 1)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends

#!/bin/sh
# Installs what the build needs on a Debian machine, when it is missing.
set -eu
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/png.h ] || need="$need libpng-dev"
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncurses.h ] || need="$need libncurses-dev"
# Release checks: manual pages through man, the package through cpack.
command -v man >/dev/null 2>&1 || need="$need man-db"
command -v nroff >/dev/null 2>&1 || need="$need groff-base"
command -v dpkg-shlibdeps >/dev/null 2>&1 || need="$need dpkg-dev"
command -v file >/dev/null 2>&1 || need="$need file"
command -v tmux >/dev/null 2>&1 || need="$need tmux"
# The plot window: SDL2, found through pkg-config.
command -v pkg-config >/dev/null 2>&1 || need="$need pkg-config"
pkg-config --exists sdl2 2>/dev/null || [ -f /usr/include/SDL2/SDL.h ] || need="$need libsdl2-dev"
# Display tests: a private X server, xterm (sixel), ImageMagick for the
# screenshots, xdotool for the keys, x11-utils to find the windows, the X11
# headers for the window-closing helper.
command -v Xvfb >/dev/null 2>&1 || need="$need xvfb"
command -v xterm >/dev/null 2>&1 || need="$need xterm"
[ -f /usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz ] || need="$need xfonts-base"
compare -version 2>/dev/null | grep -q ImageMagick || need="$need imagemagick"
command -v xwininfo >/dev/null 2>&1 || need="$need x11-utils"
command -v xdotool >/dev/null 2>&1 || need="$need xdotool"
[ -f /usr/include/X11/Xlib.h ] || need="$need libx11-dev"
# Key G of the plot view writes its PDF through cairo; the tests draw the
# SVG back with rsvg-convert.
pkg-config --exists cairo 2>/dev/null || need="$need libcairo2-dev"
command -v rsvg-convert >/dev/null 2>&1 || need="$need librsvg2-bin"
# The notebook kernel and its tests: Debian's ipykernel, nbclient and the
# Jupyter client, for /usr/bin/python3.
/usr/bin/python3 -c 'import ipykernel, nbclient, jupyter_client' 2>/dev/null ||
  need="$need python3-ipykernel python3-nbclient python3-nbformat python3-jupyter-client jupyter-core"
/usr/bin/python3 -c 'import vtk' 2>/dev/null || need="$need python3-vtk9"
# The solver benchmark compares with LAPACK from OpenBLAS.
ls /usr/lib/*/libopenblas.so >/dev/null 2>&1 || need="$need libopenblas-dev"
# Fuzzing: clang with its libFuzzer runtime.
command -v clang++ >/dev/null 2>&1 || need="$need clang"
if ! printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1; then
  need="$need libclang-rt-dev"
fi
if [ -n "$need" ]; then
  echo "setup: installing$need"
  if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update
  # shellcheck disable=SC2086
  $sudo apt-get install -y $need
fi

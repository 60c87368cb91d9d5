#!/bin/sh
# Installs what the build needs on a Debian machine, when it is missing.
set -eu
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/ncurses.h ] || need="$need libncurses-dev"
if [ -n "$need" ]; then
  echo "setup: installing$need"
  if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update
  # shellcheck disable=SC2086
  $sudo apt-get install -y $need
fi

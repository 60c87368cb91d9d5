#!/bin/sh
# The manual pages as man shows them: formatted with every warning on
# (man --warnings), none may be given, and every section is there.
#   check_manpages.sh MAN_DIR      (the build's man/ directory)
set -eu
dir=$1
if ! command -v man >/dev/null 2>&1 || ! command -v nroff >/dev/null 2>&1; then
  echo "check_manpages: man and groff are needed: apt-get install man-db groff-base" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
check() {
  page=$1
  shift
  if [ ! -s "$dir/$page.1" ]; then
    echo "$page.1: missing from $dir" >&2
    fail=1
    return
  fi
  if grep -n '^@insert' "$dir/$page.1" >&2; then
    echo "$page.1: a topic was not inserted" >&2
    fail=1
  fi
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$dir/$page.1" >"$work/$page.txt" 2>"$work/$page.err" || {
    echo "$page.1: man failed" >&2
    fail=1
  }
  if [ -s "$work/$page.err" ]; then
    echo "$page.1: man --warnings reports:" >&2
    cat "$work/$page.err" >&2
    fail=1
  fi
  for section in "$@"; do
    if ! grep -q "^$section\$" "$work/$page.txt"; then
      echo "$page.1: no section $section" >&2
      fail=1
    fi
  done
}
check velor NAME SYNOPSIS DESCRIPTION OPTIONS "HEADLESS MODE" FILES ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO"
check velordoc NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS" "SEE ALSO"
exit $fail

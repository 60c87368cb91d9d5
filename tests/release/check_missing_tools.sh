#!/bin/sh
# scripts/package.sh and scripts/compare.sh on a machine that lacks their
# tools: each must say what to install and exit non-zero, before it builds
# or installs anything.  The tools are hidden by a PATH that holds only
# dirname.
#   check_missing_tools.sh SOURCE_DIR
set -eu
src=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-missing-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(command -v dirname)" "$work/bin/dirname"
failures=0
# check SCRIPT WORD...: run it with the bare PATH; every WORD must stand in
# its one-line advice "... apt-get install ...".
check() {
  script=$1
  shift
  status=0
  (cd "$work" && PATH="$work/bin" /bin/sh "$src/scripts/$script" >"$work/out" 2>"$work/err") || status=$?
  if [ "$status" = 0 ]; then
    echo "$script: exited 0 without its tools" >&2
    failures=$((failures + 1))
  fi
  advice=$(grep "apt-get install" "$work/err" || true)
  if [ -z "$advice" ]; then
    echo "$script: no \"apt-get install\" advice on standard error:" >&2
    sed 's/^/  /' "$work/err" >&2
    failures=$((failures + 1))
  fi
  for word in "$@"; do
    echo "$advice" | grep -qw -- "$word" || {
      echo "$script: the advice does not name $word: $advice" >&2
      failures=$((failures + 1))
    }
  done
}
check package.sh cmake dpkg-dev
check compare.sh octave
[ "$failures" = 0 ] || exit 1
echo "package.sh and compare.sh say what to install"

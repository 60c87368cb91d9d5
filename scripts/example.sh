#!/bin/sh
# Builds VELOR and runs the bundled example command file headless, then shows
# its print file; the exit status is the run's.
set -eu
# The example is named from where the script is called (or from the top of
# the source tree, as examples/NAME.dat), and looked for before building.
example=${1:-examples/cantilever.dat}
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$example" ]; then
  example=$(cd "$(dirname "$example")" && pwd)/$(basename "$example")
elif [ -f "$top/$example" ]; then
  example=$top/$example
else
  echo "example: no command file $example (the bundled ones: $(cd "$top" && ls examples/*.dat | tr '\n' ' '))" >&2
  exit 2
fi
cd "$top"
if ! ./scripts/build.sh >/tmp/velor-build.$$.log 2>&1; then
  cat /tmp/velor-build.$$.log
  rm -f /tmp/velor-build.$$.log
  exit 1
fi
rm -f /tmp/velor-build.$$.log
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-example-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$example" "$work/example.dat"
# The print file is shown whatever happened; the run's exit status (0
# clean, 3 warnings, 1 error) is this script's, so a failed example shows.
status=0
(cd "$work" && "$OLDPWD/build/velor" example.dat example.prt </dev/null >/dev/null) || status=$?
cat "$work/example.prt"
exit "$status"

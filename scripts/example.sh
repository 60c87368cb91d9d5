#!/bin/sh
# Builds VELOR and runs the bundled example command file headless, then shows
# its print file.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
example=${1:-examples/tour.dat}
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-example-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$example" "$work/example.dat"
(cd "$work" && "$OLDPWD/build/velor" example.dat example.prt </dev/null >/dev/null) || true
cat "$work/example.prt"

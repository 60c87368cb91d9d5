#!/bin/sh
# Runs one end-to-end case: tests/e2e/NAME.dat through the real program,
# headless, in a fresh directory, and compares the print file with the
# reviewed tests/e2e/NAME.expected.  Only the clock is masked.  Every run is
# also checked for an exit status that agrees with its print file.
#   run_e2e.sh VELOR_BINARY CASE.dat BUILD_DIR [EXPECTED]
# (EXPECTED defaults to NAME.expected beside the case.)
# NAME.stdin (if present) is the keyboard script; files in NAME.files/ are
# copied beside the command file; NAME.args holds extra arguments.
# VELOR_E2E_UPDATE=1 writes the actual output as the new expected file (to be
# reviewed before it is committed).
set -eu
bin=$1
case_file=$2
case_dir=$(dirname "$case_file")
name=$(basename "$case_file" .dat)
expected=${4:-$case_dir/$name.expected}
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$case_file" "$work/$name.dat"
if [ -d "$case_dir/$name.files" ]; then cp -R "$case_dir/$name.files/." "$work/"; fi
stdin=/dev/null
if [ -f "$case_dir/$name.stdin" ]; then stdin="$case_dir/$name.stdin"; fi
args=""
if [ -f "$case_dir/$name.args" ]; then args=$(cat "$case_dir/$name.args"); fi
# Without a help file the error menu keeps its plain form, so that expected
# output does not change with the help text.
set +e
(cd "$work" && "$bin" --headless --no-help "$name.dat" "$name.prt" $args <"$stdin" >"$work/stdout.txt" 2>&1)
status=$?
set -e
mask() {
  sed -e 's/(VELOR)  [ 0-9][0-9]:[0-9][0-9]:[0-9][0-9]  [A-Z][a-z][a-z]\/[0-9][0-9]\/ *[0-9]*/(VELOR)  hh:mm:ss  Mon\/dd\/yyyy/' \
      -e 's/^ TIME:.*/ TIME: (masked)/' "$1"
}
mask "$work/$name.prt" >"$work/actual.prt"
echo "exit status $status" >>"$work/actual.prt"
# The exit status must agree with what the print file tells: a warning
# means at least 3, an error menu 1, and a run that ended before its file's
# end never 0.  (Checked on the run itself, before any expected file.)
disagree=""
if grep -q '^ WARNING: ' "$work/$name.prt" && [ "$status" -eq 0 ]; then
  disagree="a warning line with exit status 0"
fi
if grep -q -e 'Error_Code =' -e '<< Error Messages >>' "$work/$name.prt" && [ "$status" -ne 1 ]; then
  disagree="an error menu with exit status $status"
fi
if grep -q '^ the run stopped at line ' "$work/$name.prt" && [ "$status" -eq 0 ]; then
  disagree="a run that ended early with exit status 0"
fi
if [ -n "$disagree" ]; then
  echo "e2e case $name: $disagree" >&2
  exit 1
fi
if [ "${VELOR_E2E_UPDATE:-}" = 1 ]; then
  mkdir -p "$(dirname "$expected")"
  cp "$work/actual.prt" "$expected"
  echo "updated $expected"
  exit 0
fi
if [ ! -f "$expected" ]; then
  echo "e2e case $name has no reviewed print file $expected:" >&2
  echo "run it with VELOR_E2E_UPDATE=1, review the file, and commit it" >&2
  exit 1
fi
if ! diff -u "$expected" "$work/actual.prt"; then
  echo "e2e case $name: print file differs from $expected" >&2
  echo "--- program output ---" >&2
  cat "$work/stdout.txt" >&2
  exit 1
fi

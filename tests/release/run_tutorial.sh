#!/bin/sh
# Runs docs/tutorial.md as a student would: every fenced block is marked
# by the HTML comment on the line before it, and every one is used.
#   <!-- file: NAME -->   the block is written to the file NAME
#   <!-- run -->          the block is run with sh, as written, in the
#                         tutorial's directory (velor and velordoc on PATH)
#   <!-- expect: NAME --> every line of the block must stand in NAME (or in
#                         the standard output of the last run, for
#                         "stdout"), in this order and one after another;
#                         a line "..." stands for any number of lines
#   <!-- sketch -->       a drawing, not commands: left alone
# Trailing blanks are ignored; an unmarked block fails the test.
#   run_tutorial.sh TUTORIAL.md BIN_DIR
set -eu
tutorial=$1
bin=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-tutorial-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/blocks" "$work/run"

# Cut the tutorial into its blocks: blocks/N holds block N, the manifest a
# line "N KIND ARGUMENT SOURCE_LINE" for each.
awk -v dir="$work/blocks" '
  /^<!-- (file|expect): [^ ]+ -->$/ { mark = $2; sub(":", "", mark); arg = $3; markLine = NR; next }
  /^<!-- (run|sketch) -->$/ { mark = $2; arg = "-"; markLine = NR; next }
  /^```/ {
    if (!inBlock) {
      inBlock = 1; n++
      if (mark == "" || markLine != NR - 1) { printf "unmarked %d - %d\n", n, NR; mark = "" }
      else printf "%s %d %s %d\n", mark, n, arg, NR
      mark = ""; printf "" > (dir "/" n)
    } else {
      inBlock = 0; close(dir "/" n)
    }
    next
  }
  inBlock { print > (dir "/" n) }
  END { if (inBlock) printf "unclosed %d - %d\n", n, NR }
' "$tutorial" >"$work/manifest"

# Does every line of EXPECTED stand in ACTUAL, in order and together ("..."
# between groups of lines)?
contains() {
  awk -v expected="$1" '
    function rtrim(s) { sub(/[ \t\r]+$/, "", s); return s }
    BEGIN { m = 0; while ((getline l < expected) > 0) e[++m] = rtrim(l) }
    { a[++n] = rtrim($0) }
    END {
      pos = 1; i = 1
      while (i <= m) {
        if (e[i] == "...") { i++; continue }
        j = i; while (j <= m && e[j] != "...") j++   # group e[i .. j-1]
        found = 0
        for (p = pos; p + (j - i) - 1 <= n && !found; p++) {
          ok = 1
          for (k = 0; k < j - i && ok; k++) if (a[p + k] != e[i + k]) ok = 0
          if (ok) { found = 1; pos = p + (j - i) }
        }
        if (!found) { print "  not found from here on: \"" e[i] "\""; exit 1 }
        i = j
      }
    }' "$2"
}

failures=0
blocks=0
: >"$work/run/.stdout"
while read -r kind n arg line; do
  blocks=$((blocks + 1))
  case $kind in
    sketch) ;;
    file)
      cp "$work/blocks/$n" "$work/run/$arg" ;;
    run)
      if ! (cd "$work/run" && PATH="$bin:$PATH" sh -e "$work/blocks/$n" >"$work/run/.stdout" 2>"$work/run/.stderr"); then
        echo "$tutorial:$line: the commands failed:" >&2
        sed 's/^/  /' "$work/blocks/$n" "$work/run/.stderr" >&2
        failures=$((failures + 1))
      fi ;;
    expect)
      target=$work/run/$arg
      [ "$arg" = stdout ] && target=$work/run/.stdout
      if [ ! -f "$target" ]; then
        echo "$tutorial:$line: $arg was not made" >&2
        failures=$((failures + 1))
      elif ! contains "$work/blocks/$n" "$target" >"$work/why" 2>&1; then
        echo "$tutorial:$line: the printed results differ from $arg:" >&2
        cat "$work/why" >&2
        echo "  --- $arg ---" >&2
        sed 's/^/  /' "$target" >&2
        failures=$((failures + 1))
      fi ;;
    *)
      echo "$tutorial:$line: a block that is $kind (mark it file, run or expect)" >&2
      failures=$((failures + 1)) ;;
  esac
done <"$work/manifest"
[ "$blocks" -gt 0 ] || { echo "$tutorial: no blocks" >&2; exit 1; }
[ "$failures" = 0 ] || { echo "$tutorial: $failures of $blocks blocks failed" >&2; exit 1; }
echo "$tutorial: $blocks blocks run and checked"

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
#   <!-- picture: NAME --> on the line before a picture, ![...](PATH): the
#                         picture NAME the runs made must have the pixels
#                         of PATH (beside the tutorial), one for one
# Trailing blanks are ignored; an unmarked block fails the test.
#   run_tutorial.sh TUTORIAL.md BIN_DIR PNG_COMPARE
# VELOR_TUTORIAL_UPDATE=1 copies every picture made over the one shown
# (look at it before committing).
set -eu
tutorial=$1
bin=$(cd "$2" && pwd)
compare=$3
docs=$(cd "$(dirname "$tutorial")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velor-tutorial-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/blocks" "$work/run"

# Cut the tutorial into its blocks: blocks/N holds block N, the manifest a
# line "N KIND ARGUMENT SOURCE_LINE" for each.
awk -v dir="$work/blocks" '
  picture != "" {
    # The line after a picture mark shows it; its path goes in blocks/N.
    n++
    if ($0 ~ /^!\[.*\]\(.*\)$/) {
      path = $0; sub(/^.*\]\(/, "", path); sub(/\)$/, "", path)
      printf "picture %d %s %d\n", n, picture, NR; print path > (dir "/" n); close(dir "/" n)
    } else printf "unshown %d - %d\n", n, NR
    picture = ""; next
  }
  /^<!-- picture: [^ ]+ -->$/ { picture = $3; next }
  !inBlock && /^!\[/ { n++; printf "unmarked %d - %d\n", n, NR; next }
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
    picture)
      made=$work/run/$arg
      shown=$docs/$(cat "$work/blocks/$n")
      if [ ! -f "$made" ]; then
        echo "$tutorial:$line: the picture $arg was not made" >&2
        failures=$((failures + 1))
      elif [ "${VELOR_TUTORIAL_UPDATE:-}" = 1 ]; then
        cp "$made" "$shown"
        echo "$tutorial:$line: $shown rewritten from $arg"
      elif ! "$compare" "$made" "$shown" 2>"$work/why"; then
        kept=$(pwd)/$(basename "$shown" .png).actual.png
        cp "$made" "$kept"
        echo "$tutorial:$line: the picture $arg differs from $shown:" >&2
        sed 's/^/  /' "$work/why" >&2
        echo "  the picture made is $kept" >&2
        failures=$((failures + 1))
      fi ;;
    *)
      echo "$tutorial:$line: a block that is $kind (mark it file, run, expect or picture)" >&2
      failures=$((failures + 1)) ;;
  esac
done <"$work/manifest"
[ "$blocks" -gt 0 ] || { echo "$tutorial: no blocks" >&2; exit 1; }
[ "$failures" = 0 ] || { echo "$tutorial: $failures of $blocks blocks failed" >&2; exit 1; }
echo "$tutorial: $blocks blocks run and checked"

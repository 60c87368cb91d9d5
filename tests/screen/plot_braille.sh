#!/bin/sh
# The plot view in a terminal without pictures (tmux answers the query
# without sixel): braille characters for the pixels, the menu bar and the
# data panel as text, the stepped nodepoint's marker in its highlight; W
# still writes the canvas; a resize while the view is open lays it out
# again, and leaving gives the text screen back as it was.  The screens are
# compared with reviewed captures (plot_braille.*.txt).
HERE=$(cd "$(dirname "$0")" && pwd)
PLOTS=$(cd "$HERE/../plot" && pwd)
. "$HERE/lib.sh"

{ cat "$PLOTS/portal_model.dat"; echo interactive; } >portal.dat

# expect_screen NAME: the screen is the reviewed capture plot_braille.NAME.txt
# (VELOR_SCREEN_UPDATE=1 writes it anew: look at it before committing).
expect_screen() {
  if [ "${VELOR_SCREEN_UPDATE:-}" = 1 ]; then
    sleep 1
    scr_screen >"$HERE/plot_braille.$1.txt"
    return 0
  fi
  n=100
  while [ "$n" -gt 0 ]; do
    scr_screen >"got.$1.txt"
    if cmp -s "got.$1.txt" "$HERE/plot_braille.$1.txt"; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  diff "$HERE/plot_braille.$1.txt" "got.$1.txt" || true
  scr_fail "the screen is not plot_braille.$1.txt"
}
# prompt_row: waits for an empty prompt row.
prompt_row() {
  n=100
  while [ "$n" -gt 0 ]; do
    if scr_screen | grep -qxF '<>'; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  scr_fail "waited for an empty prompt"
}

scr_start 80 30 screen "$VELOR_BIN portal.dat out.prt"
scr_wait "continue (Y/N)"
scr_keys y
scr_wait "[autopause]"
scr_keys o
prompt_row
sleep 0.3
scr_screen | sed 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/' >before.txt

# The portal frame in the xy view, one text cell of the picture to a
# character; the picture written on W is the reviewed one, pixel for pixel.
scr_type plot
scr_wait "view/plot"
scr_keys X
expect_screen view
scr_keys W
scr_wait "W: picture written to velor001.png"
if [ -n "${VELOR_PNG_COMPARE:-}" ]; then
  "$VELOR_PNG_COMPARE" velor001.png "$PLOTS/portal_xy.png" ||
    scr_fail "the exported picture is not the reviewed portal_xy.png"
else
  echo "no png_compare in this build: the exported picture is not compared"
fi

# Stepping to nodepoint 1: its data in the panel as text, its marker lit
# (bold: the bright colour) at the bottom left of the frame.
scr_keys N S Right
expect_screen step
scr_tmux capture-pane -p -e -t "$SCR_NAME" | sed -n 24p | grep -qF "$(printf '\033[1m⢰⣷')" ||
  scr_fail "the stepped marker is not highlighted"

# Resized while open: on 24 rows the plot rows are shared out and the menu
# bar and the panel stay; back on 30 rows the screen is as it was.
scr_resize 80 24
scr_expect_row 1 "   View [STEP Find Data]"
scr_row 2 | grep -q "1/044$" || scr_fail "the panel's first row after the resize"
scr_row 24 | grep -q "^⣇" || scr_fail "the frame's bottom on the last row"
scr_resize 80 30
expect_screen step

# Leaving: the text screen as it was, the command and a new prompt below.
scr_keys Escape
scr_wait "view/plot"
scr_keys Escape
prompt_row
scr_screen | sed 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/' >after.txt
{ sed -n '1,12p' before.txt; echo plot; echo '<>'; sed -n '15,30p' before.txt; } >want.txt
diff want.txt after.txt || scr_fail "the text screen did not come back as it was"
scr_type stop
scr_ended
tail -n 1 out.prt | grep -q '^ TIME: ' || scr_fail "the run did not stop in order"

#!/bin/sh
# The braille view fills the terminal: on 120 x 40 the portal frame's
# picture takes the full height with its aspect kept and the panel follows
# it; resized to 80 x 25 while open it is laid out again at that size; the
# tripod's axis letters of the orientation view are characters.  The
# screens are compared with reviewed captures (plot_braille_sizes.*.txt).
HERE=$(cd "$(dirname "$0")" && pwd)
PLOTS=$(cd "$HERE/../plot" && pwd)
. "$HERE/lib.sh"

{ cat "$PLOTS/portal_model.dat"; echo interactive; } >portal.dat

# expect_screen NAME: the screen is the reviewed capture
# plot_braille_sizes.NAME.txt (VELOR_SCREEN_UPDATE=1 writes it anew: look
# at it before committing).
expect_screen() {
  if [ "${VELOR_SCREEN_UPDATE:-}" = 1 ]; then
    sleep 1
    scr_screen >"$HERE/plot_braille_sizes.$1.txt"
    return 0
  fi
  n=100
  while [ "$n" -gt 0 ]; do
    scr_screen >"got.$1.txt"
    if cmp -s "got.$1.txt" "$HERE/plot_braille_sizes.$1.txt"; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  diff "$HERE/plot_braille_sizes.$1.txt" "got.$1.txt" || true
  scr_fail "the screen is not plot_braille_sizes.$1.txt"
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
scr_resize 120 40
prompt_row
sleep 0.3
scr_type plot
scr_wait "view/plot" 20
scr_keys X
expect_screen 120x40
# The frame's bottom is on the last row and the panel right of the frame.
scr_row 40 | grep -q "^⣇" || scr_fail "the frame's bottom on the last row"
scr_keys N S Right
scr_wait "1/044"
scr_row 2 | grep -q "⢲    1   1/044$" || scr_fail "the panel right of the frame"

scr_resize 80 25
expect_screen 80x25
scr_row 25 | grep -q "^⣇" || scr_fail "the frame's bottom on the last row after the resize"

# The orientation dialog ends in the perspective view with the tripod.
scr_keys Escape
scr_wait "view/plot" 20
scr_keys O
scr_wait "Angle about"
scr_keys Escape
expect_screen tripod
for letter in x y z; do
  scr_screen | sed -n '2,25p' | grep -q "$letter" || scr_fail "no axis letter $letter in the picture"
done

scr_keys Escape
scr_wait "view/plot" 20
scr_keys Escape
prompt_row
scr_type stop
scr_ended
tail -n 1 out.prt | grep -q '^ TIME: ' || scr_fail "the run did not stop in order"

#!/bin/sh
# The plot view in its SDL2 window (--window) on a private X server, VELOR
# itself in a text terminal (tmux): the window opens at the largest whole
# scale that fits the screen, takes the keys, and shows the canvas exactly
# (each pixel a scale x scale block).  Closing the window the way a window
# manager does, while a menu of the view waits, counts as Esc; a window
# destroyed under it, and an X server killed while the view is open, are
# told on the text screen, which comes back; without a display the next view
# is shown in the terminal, and the run stops cleanly.
. "$(dirname "$0")/lib.sh"
dsp_need tmux
if [ -z "${VELOR_WM_CLOSE:-}" ]; then
  echo "built without the X11 headers (no wm_close helper): display test skipped"
  exit 77
fi

dsp_start_x 1280x1024
{ dsp_portal_model; echo interactive; } >model.dat
dsp_term_start "'$VELOR_BIN' --window model.dat out.prt"
dsp_term_wait "continue (Y/N)"
dsp_term_keys y
dsp_term_wait "[autopause]"
dsp_term_keys o
dsp_term_prompt
sleep 0.3
dsp_screen >before.txt

# 1280 x 1024 less a title bar's height takes 640 x 480 twice, not three times.
dsp_term_type plot
win=$(dsp_window "VELOR plot")
[ "$(dsp_size "$win")" = 1280x960 ] || dsp_fail "the window is not 640 x 480 at scale 2: $(dsp_size "$win")"
dsp_keys "$win" x w
dsp_wait_file out.prt "W: picture written to velor001.png"
[ "$(dsp_differing velor001.png "$VELOR_PLOT_REFS/portal_xy.png" 0)" = 0 ] ||
  dsp_fail "the exported picture is not the reviewed portal_xy.png"
# W put its notice on the menu row; X draws the view again with its menu bar.
dsp_keys "$win" x
convert velor001.png -sample 200% want.png
dsp_wait_shot "import -window $win shot.png" shot.png want.png 0

# The orientation menu waits for a key; the window is closed as a window
# manager would close it: the view is left as with Esc, nothing to tell.
dsp_keys "$win" o
"$VELOR_WM_CLOSE" "$win"
dsp_no_window "VELOR plot"
dsp_term_prompt
sleep 0.3
dsp_screen >after_close.txt
if grep -q "plot window" after_close.txt; then dsp_fail "closing the window is told as a fault: $(cat after_close.txt)"; fi
# The text screen is back as it was, the command typed, the line that told
# where the picture went, and a new prompt below.
clockless() { sed 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/' "$@"; }
{ clockless before.txt | sed -n '1,12p'; echo plot
  echo ' The plot is shown in its own window; type its keys there (Esc or Q closes it)'
  echo '<>'; clockless before.txt | sed -n '15,23p'; } >want.txt
clockless after_close.txt >got.txt
diff want.txt got.txt >screen.diff || dsp_fail "the text screen did not come back as it was: $(cat screen.diff)"

# A window destroyed under the view (its display took it away): told, and
# the text screen is back.
dsp_term_type plot
win=$(dsp_window "VELOR plot")
dsp_keys "$win" x
dsp_wait_shot "import -window $win shot1.png" shot1.png want.png 0
xdotool windowclose "$win"
dsp_term_count " The plot window was lost" 1
dsp_term_prompt

# The X server killed while the view is open: the same.
dsp_term_type plot
win=$(dsp_window "VELOR plot")
dsp_keys "$win" x
dsp_wait_shot "import -window $win shot2.png" shot2.png want.png 0
dsp_stop_x
dsp_term_count " The plot window was lost" 2 10

# No display any more: the next view says so once and is shown in the
# terminal (braille); Esc leaves it, and the run stops cleanly.
dsp_term_type plot
dsp_term_wait "view/plot"
dsp_term_keys x
dsp_term_wait "⡇"
dsp_term_keys Escape
dsp_term_wait " No plot window: cannot reach the display $DISPLAY; the plot is shown in the terminal"
dsp_term_type plot
dsp_term_wait "view/plot"
dsp_term_keys Escape
dsp_term_prompt
sleep 0.3
[ "$(dsp_screen | grep -c ' No plot window: ')" = 1 ] || dsp_fail "the missing window is told more than once"
dsp_term_type stop
dsp_term_ended 10
tail -n 1 out.prt | grep -q '^ TIME: ' || dsp_fail "the print file does not end with the stop sequence: $(tail -n 3 out.prt)"
sleep 0.2
[ -z "$(dsp_leftovers)" ] || dsp_fail "VELOR processes left running: $(dsp_leftovers)"
echo "SDL2 window: opened at scale 2, canvas shown exactly, closing counts as Esc, a lost window or display is told"

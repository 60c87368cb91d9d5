#!/bin/sh
# The plot view in xterm started as a VT340 (it answers that it shows sixel
# graphics) on a private X server: the picture on the screen is the canvas,
# pixel for pixel at the top left of the terminal, after X, after W and its
# notice, after the terminal is made smaller and larger again, and when the
# view is opened a second time.  Then the X server is killed while the view
# is open: xterm goes, and VELOR stops through its stop sequence at once.
. "$(dirname "$0")/lib.sh"
dsp_need xterm

# Sixel colours are sent in whole percents, so a channel on the screen may be
# up to 1.3 of 255 away from the canvas colour; the nearest two canvas colours
# are 85 apart.  2 % of the range lets the first through and never the second.
FUZZ=2%

dsp_start_x 1024x768
{ dsp_portal_model; echo interactive; } >model.dat
# 110 x 40 cells of the 6 x 13 font: 660 x 520 pixels, room for 640 x 480
# and the line below the picture.  No border: the picture starts at (0,0).
xterm -ti vt340 -fn 6x13 -b 0 -bw 0 -geometry 110x40+0+0 -T velor_sixel -l -lf xterm.log \
  -e sh -c 'echo $$ >velor.pid; exec "$0" model.dat out.prt' "$VELOR_BIN" >xterm.err 2>&1 &
DSP_PIDS="$!"
win=$(dsp_window velor_sixel)
dsp_wait_file xterm.log "continue (Y/N)"
velor=$(cat velor.pid)
DSP_PIDS="$DSP_PIDS $velor"
dsp_keys "$win" y
dsp_wait_file xterm.log "[autopause]"
dsp_keys "$win" o
dsp_wait_file out.prt " interactive"
sleep 0.3

# shot_root WxH FILE: the part of a screenshot of the root window that shows
# the top left WxH pixels of the terminal.
shot_root() {
  at=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print "+" x "+" y}')
  import -window root -crop "$1$at" +repage "$2"
}
# want.png: the exported picture, cut to the part a terminal of the given
# size shows.
want() { convert velor001.png -crop "$1" +repage want.png; }

dsp_type "$win" plot
dsp_keys "$win" x w
dsp_wait_file out.prt "W: picture written to velor001.png"
[ "$(dsp_differing velor001.png "$VELOR_PLOT_REFS/portal_xy.png" 0)" = 0 ] ||
  dsp_fail "the exported picture is not the reviewed portal_xy.png"
# W put its notice on the menu row; X draws the view again with its menu bar.
dsp_keys "$win" x
want 640x480+0+0
dsp_wait_shot "shot_root 640x480 shot.png" shot.png want.png "$FUZZ"

# A smaller terminal shows the top of the picture and keeps the last text
# line free (80 x 24 cells: 480 x 312 pixels, 23 lines of 13 = 299 rows);
# grown again, the whole picture is drawn anew.
xdotool windowsize --sync "$win" 480 312
[ "$(dsp_size "$win")" = 480x312 ] || dsp_fail "xterm did not take the size 480x312: $(dsp_size "$win")"
convert velor001.png -crop 480x299+0+0 +repage -background black -extent 480x312 want.png
dsp_wait_shot "shot_root 480x312 shot_small.png" shot_small.png want.png "$FUZZ"
xdotool windowsize --sync "$win" 660 520
want 640x480+0+0
dsp_wait_shot "shot_root 640x480 shot_grown.png" shot_grown.png want.png "$FUZZ"

# Leaving gives the text screen back; the next view asks nothing again and
# shows the picture at once.
dsp_keys "$win" Escape
sleep 0.5
dsp_type "$win" plot
dsp_keys "$win" x
dsp_wait_shot "shot_root 640x480 shot_again.png" shot_again.png want.png "$FUZZ"
[ "$(grep -c ' plot$' out.prt)" = 2 ] || dsp_fail "the second plot is not in the print file"

# The display goes away while the view is open: no hang, the stop sequence
# runs (its TIME line is the last of the print file) and VELOR ends.
dsp_stop_x
dsp_gone "$velor" 10
tail -n 1 out.prt | grep -q '^ TIME: ' || dsp_fail "the print file does not end with the stop sequence: $(tail -n 3 out.prt)"
echo "sixel in xterm: picture shown pixel for pixel, kept through a resize, clean stop when the display went away"

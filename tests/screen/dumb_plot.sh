#!/bin/sh
# TERM=dumb and the plot view: no picture can be shown, but before each key
# the view's own menu line says which keys it takes and what the last one
# did (a view chosen, a picture written); the title line is not shown
# instead, least of all with the status text of the results written over it.
HERE=$(cd "$(dirname "$0")" && pwd)
PLOTS=$(cd "$HERE/../plot" && pwd)
. "$HERE/lib.sh"

last_line() { scr_screen | grep -v '^$' | tail -1; }

{
  cat "$PLOTS/portal_model.dat"
  printf '%s\n' "dbc 1 2 0.0 0.0" "rbc/z 1 2 0.0" "f 3 10.0 -20.0" "setdof" "femassembly/P K" \
    "setbc U F" "femsolve Kaa U F" interactive
} >portal.dat
scr_start 80 24 dumb "$VELOR_BIN portal.dat out.prt"
scr_wait "continue (Y/N) ?"
scr_type y
scr_wait "[autopause]"
scr_type o
scr_wait "<>"
scr_type "plot U"
scr_wait "view/plot  [Xy Zx zY perspecTive Orientation]"
[ "$(last_line)" = "_  view/plot  [Xy Zx zY perspecTive Orientation]  [Element Nodepoint]  esc/Quit" ] ||
  scr_fail "the plot menu line is the last before its key"
scr_type x
scr_wait "[XY Zx zY"
scr_type w
scr_wait "W: picture written to velor001.png"
[ -s velor001.png ] || scr_fail "W wrote no picture"
scr_type q
scr_wait "<>"
scr_absent "Beam2"
scr_type stop
scr_wait "<<< VELOR version"
scr_ended
grep -q "^ TIME:" out.prt || scr_fail "the run stopped in order"
echo "dumb_plot: ok"

#!/bin/sh
# The terminal session as a student meets it: keys typed at the error menu
# start the next line; Esc closes the error and mode menus; a wait gives back
# a key that is no answer; read shows its position on the command row and
# hands a command to the prompt; a size for an existing matrix is told;
# reports say how many lines went to the print file and PgUp shows them;
# the review reaches the newest output of a long print file; help WORD opens
# its topic, Enter opens and letters jump; the error menu's help opens on
# the related topic and the box leaves the failed line in view.  At 80 x 25
# and 100 x 40.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

cat > beam.dat <<'DAT'
nodepoint 1 0.0 0.0
nodepoint 2 2.0 0.0
material 1 2.0E8 0.3 7.85
geoproperty 1 0.01 1.0E-4
beam2 1 1 1 1 2
dbc 1 0.0 0.0
rbc/z 1 0.0
f/y 2 -10.0
setdof
femassembly/AA Kaa
setbc F
DAT

session() {
  cols=$1 rows=$2
  rm -f velor.prt velor.mlb
  # A print file of earlier runs, longer than any viewer used to hold.
  i=1
  while [ $i -le 1500 ]; do echo " earlier run line $i"; i=$((i + 1)); done > velor.prt
  scr_start "$cols" "$rows" xterm-256color "$VELOR_BIN beam.dat"
  scr_wait "continue (Y/N)"
  scr_keys Enter
  scr_wait "[autopause]"
  scr_keys o
  scr_wait "End-of-File encountered"

  # femsolve says in one line that it solved: P L^3 / 3 E I = 1.3333E-03.
  scr_type "femsolve Kaa U F"
  scr_wait " femsolve: 3 equations solved; largest displacement -1.3333E-03, dy at node 2."
  # A report to the print file says how many lines went there.
  scr_type "printdispl U"
  scr_wait "lines went to velor.prt; PgUp (or reviewoutput) shows them."
  n=$(scr_screen | sed -n 's/^ \([0-9]*\) lines went to velor.prt.*/\1/p')
  [ "$n" -gt 3 ] || scr_fail "the number of lines"
  first=$(grep -n "^ printdispl U$" velor.prt | cut -d: -f1)
  # PgUp on the empty line opens the viewer at the first of those lines.
  scr_keys PPage
  scr_wait "Quit|Esc"
  scr_expect_row 1 "review velor.prt"
  report=$(sed -n "$((first + 1))p" velor.prt)
  scr_expect_row 2 "$report"
  scr_row 1 | grep -q "$(printf '%4d' $((first + 1)))\$" || scr_fail "the first line shown is the report's"
  # End reaches the newest line of a file of more than 1500 lines.
  scr_keys End
  sleep 0.2
  scr_row "$rows" | grep -q "reviewoutput" || scr_fail "End shows the last line"
  scr_absent "too big"
  # Ctrl-C leaves the viewer as Esc does; the run goes on.
  scr_keys C-c
  scr_gone "Quit|Esc"
  scr_expect_row 1 "   Matrix Interpreter"

  # The error menu: the failed line stays in view; typing the next command
  # closes the menu and the line runs, its first letter included.
  scr_type "print nothing"
  scr_wait "<< Error Messages >>"
  scr_screen | grep -qE "^(<> )?print nothing" || scr_fail "the failed line is in view"
  scr_type "type after the menu"
  scr_wait_logged " type after the menu"
  scr_expect_row 1 "   Matrix Interpreter"
  # A menu letter with more typed behind it (a paste) is a line too.
  scr_type "print nothing"
  scr_wait "<< Error Messages >>"
  scr_type "census"
  scr_wait_logged " census"
  scr_absent "<< Error Messages >>"
  # Esc closes the error menu; H opens help on the related topic.
  scr_type "print nothing"
  scr_wait "<< Error Messages >>"
  scr_keys h
  scr_wait "Topics Menu"
  scr_keys Enter
  scr_wait "print[/E] NAME"
  scr_keys Escape
  sleep 0.1
  scr_keys Escape
  scr_wait "  [error menu]"
  scr_keys Escape
  scr_gone "[error menu]"
  scr_expect_row 1 "   Matrix Interpreter"
  # Esc closes the mode menu, the mode kept.
  scr_type mode
  scr_wait "[mode_menu]"
  scr_keys Escape
  scr_gone "[mode_menu]"
  scr_expect_row 1 "   Matrix Interpreter"

  # read: the position on the command row, a key after "Data outside"
  # kept, a command typed there run.
  scr_type "define T(2,2)"
  scr_type "read T (3,3)"
  scr_wait " WARNING: T is 2 x 2 already: read keeps that size, not (3,3)."
  scr_wait "  1   1"
  scr_screen | grep -q "^   1   1$" || scr_fail "the position on the command row"
  scr_type "1. 2. 3."
  scr_wait "Data outside Matrix Dimensions."
  scr_screen | grep -q "^ Data outside Matrix Dimensions\..*<ENTER>_to_continue$" ||
    scr_fail "the wait on the command row"
  scr_type "7. 8."
  scr_wait_logged "    1   1   7. 8."
  # The read ends with the values it has (error 84); the command runs
  # when the menu closes.
  scr_type "type stop reading"
  scr_wait "error 84: read: some elements received no value."
  scr_expect_row 1 "  [error menu]"
  grep -q "^ type stop reading" velor.prt && scr_fail "the command waits for the menu"
  scr_keys q
  scr_wait_logged " type stop reading"
  scr_gone "[error menu]"

  # help WORD opens the topic; a word no title matches names the nearest.
  scr_type "help femsolve"
  scr_wait "femsolve[/C|/H|/M] Kaa U F"
  scr_keys Escape
  scr_wait "Topics Menu"
  scr_keys Escape
  scr_wait "<>"
  scr_type "help femsolv"
  scr_wait "femsolve[/C|/H|/M] Kaa U F"
  scr_keys Escape
  scr_keys Escape
  scr_wait "<>"
  scr_type "help zzqx"
  scr_wait "Topics Menu"
  scr_keys Escape
  scr_wait "<>"
  grep -q "^ No help topic matches zzqx; nearest: " velor.prt || scr_fail "the nearest titles"
  # An error code is no topic: the answer names the command that explains it.
  scr_type "help 213"
  scr_wait "Topics Menu"
  scr_keys Escape
  scr_wait "<>"
  grep -qxF " No help topic matches 213; errorcheck 213 shows the message of error 213." velor.prt ||
    scr_fail "help on an error code names errorcheck"
  # Letters jump to the first title that begins with them; Enter opens it.
  scr_type help
  scr_wait "Topics Menu"
  scr_keys -l "ei"
  sleep 0.2
  scr_keys Enter
  scr_wait "eigen A V L"
  scr_keys Escape
  sleep 0.1
  scr_keys Escape
  scr_wait "<>"
  scr_type stop
  scr_ended
}

session 80 25
session 100 40

# A line typed for the step-by-step run: its prompt shows the mode.
rm -f velor.prt velor.mlb
scr_start 80 25 xterm-256color "$VELOR_BIN beam.dat stepbystep"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "Next: nodepoint 1 0.0 0.0"
scr_keys i
scr_wait "[stepbystep]"
scr_screen | grep -q "^<> .*\[stepbystep\]$" || scr_fail "the mode on the prompt row"
scr_type "type inserted"
scr_wait_logged " type inserted"
scr_wait "Next: nodepoint 1 0.0 0.0"
scr_absent "[stepbystep]"
scr_keys m
scr_wait "[mode_menu]"
scr_keys a
scr_wait "<>"
scr_type stop
scr_ended

# TERM=dumb: a command typed at the error menu runs; help WORD opens the
# topic; the report note names the command.
scr_start 80 24 dumb "$VELOR_BIN beam.dat"
scr_wait "continue (Y/N) ?"
scr_keys Enter
scr_wait "[autopause]"
scr_type o
scr_wait "<>"
scr_type "femsolve Kaa U F"
scr_wait " femsolve: 3 equations solved; largest displacement -1.3333E-03, dy at node 2."
scr_type "printdispl U"
scr_wait "lines went to velor.prt; reviewoutput shows them."
scr_type "print nothing"
scr_wait "[error menu]"
scr_type "type typed at the menu"
scr_wait_logged " type typed at the menu"
scr_type "help femsolve"
scr_wait "femsolve[/C|/H|/M] Kaa U F"
scr_type q
scr_type q
scr_wait "<>"
scr_type stop
scr_ended
echo "student: ok"

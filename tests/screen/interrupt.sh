#!/bin/sh
# Ctrl-C at the prompt clears the line and says how to end; in a menu it
# acts as Esc; twice within two seconds (or at the start question) it runs
# the stop sequence (the print file ends with the time line, the banner is
# shown, the terminal is given back).  Ctrl-Z suspends and fg brings the
# screen back as it was.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

scr_shell 80 24 xterm-256color
scr_wait 'shell$'
scr_type "$VELOR_INTERACTIVE; echo status=\$?"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "<>"
scr_type "define A(2,2) 3."
scr_type "print A"
scr_wait "<> print A"

scr_keys C-z
scr_wait "Stopped"
scr_wait 'shell$'
scr_absent "<> print A"
scr_type fg
scr_wait "<> print A"
scr_expect_row 1 "   Matrix Interpreter"
scr_expect_row 2 "<> define A(2,2) 3."

# Ctrl-C at the prompt: the line typed so far goes, the hint says how to
# end, and the run goes on.
scr_keys -l "print half"
scr_wait "<> print half"
scr_keys C-c
scr_wait "Ctrl-C clears the line. Type stop to end VELOR; Ctrl-C twice ends it now."
scr_absent "print half"
scr_keys -l "p"
scr_gone "Ctrl-C clears the line."
scr_keys BSpace
scr_type "type still here"
scr_wait_logged " type still here"
grep -q "print half" velor.prt && scr_fail "the cleared line was not run"
sleep 2.2
# Two in a row end the run in order.
scr_keys C-c
scr_wait "Ctrl-C clears the line."
sleep 0.3
scr_keys C-c
scr_wait "<<< VELOR version"
scr_wait "status="
scr_absent "<> print A"
grep -q "3.000000 3.000000" velor.prt || scr_fail "the print file holds the matrix"
tail -1 velor.prt | grep -q "^ TIME:" || scr_fail "the print file ends with the time line: $(tail -1 velor.prt)"

# Ctrl-C at a menu (the error menu) acts as Esc: the menu closes, the run
# goes on; a second one soon after ends it in order.
scr_type "$VELOR_INTERACTIVE"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "<>"
scr_type "print nothing"
scr_wait "<< Error Messages >>"
scr_keys C-c
scr_gone "<< Error Messages >>"
scr_expect_row 1 "   Matrix Interpreter"
scr_type "type after the menu"
scr_wait_logged " type after the menu"
scr_type "print nothing"
scr_wait "<< Error Messages >>"
scr_keys C-c
scr_gone "<< Error Messages >>"
sleep 0.3
scr_keys C-c
scr_wait "<<< VELOR version"
tail -1 velor.prt | grep -q "^ TIME:" || scr_fail "the print file ends with the time line after the menu"

# Ctrl-C at the start question ends the run.
scr_type clear
scr_type "$VELOR_INTERACTIVE"
scr_wait "continue (Y/N)"
scr_keys C-c
scr_wait "<<< VELOR version"

# Stopped, the terminal resized meanwhile, taken back and resized again:
# the screen follows and the run goes on.
scr_type clear
scr_type "$VELOR_INTERACTIVE"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "<>"
scr_type "* before"
scr_keys C-z
scr_wait "Stopped"
scr_resize 100 40
scr_type fg
scr_wait "* before"
scr_expect_row 1 "   Matrix Interpreter"
scr_resize 80 24
scr_type "* after"
scr_wait "<> * after"
scr_expect_row 1 "   Matrix Interpreter"

# The plot view: fg brings the picture back as it was.
scr_type stop
scr_wait 'shell$'
scr_type clear
grep -v '^stop' "$here/../../examples/portal_frame.dat" > solved.dat
scr_type "$VELOR_BIN solved.dat"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "[autopause]"
scr_keys o
scr_wait "End-of-File encountered"
scr_type "plot U"
scr_wait "view/plot"
scr_keys x
sleep 0.3
before=$(scr_screen)
scr_keys C-z
scr_wait "Stopped"
scr_type fg
scr_wait "view/plot"
sleep 0.3
[ "$(scr_screen)" = "$before" ] || scr_fail "the picture comes back as it was"
scr_keys Escape
scr_wait "<>"
scr_type stop
scr_wait 'shell$'

# The line console writes again what it waits for.
scr_type clear
scr_type "TERM=dumb $VELOR_INTERACTIVE"
scr_wait "continue (Y/N) ?"
scr_keys Enter
scr_wait "<>"
scr_keys C-z
scr_wait "Stopped"
scr_type fg
sleep 0.3
[ "$(scr_screen | grep -v '^$' | tail -1)" = "<>" ] || scr_fail "the prompt is written again after fg"
scr_type mode
scr_wait "[mode_menu]"
scr_keys C-z
sleep 0.2
scr_type fg
sleep 0.3
case "$(scr_screen | grep -v '^$' | tail -1)" in
  "   [mode_menu]"*) ;;
  *) scr_fail "the menu line is written again after fg" ;;
esac
scr_keys Enter
# Ctrl-C at the line console's prompt: the hint, the prompt again; in a
# menu it is Esc; twice in a row it ends the run in order.
scr_keys -l "type lost"
scr_keys C-c
scr_wait " Ctrl-C clears the line. Type stop to end VELOR; Ctrl-C twice ends it now."
scr_type "type kept"
scr_wait_logged " type kept"
grep -q "type lost" velor.prt && scr_fail "the cleared line was not run"
sleep 2.2
scr_type mode
scr_wait "[mode_menu]"
scr_keys C-c
sleep 0.3
[ "$(scr_screen | grep -v '^$' | tail -1)" = "<>" ] || scr_fail "Ctrl-C leaves the menu as Esc"
sleep 2.2
scr_keys C-c
sleep 0.3
scr_keys C-c
scr_wait "<<< VELOR version"
tail -1 velor.prt | grep -q "^ TIME:" || scr_fail "the line console stops in order"
echo "interrupt: ok"

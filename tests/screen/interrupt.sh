#!/bin/sh
# Ctrl-C runs the stop sequence (the print file ends with the time line, the
# banner is shown, the terminal is given back); Ctrl-Z suspends and fg
# brings the screen back as it was.
. "$(dirname "$0")/lib.sh"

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

scr_keys C-c
scr_wait "<<< VELOR version"
scr_wait "status="
scr_absent "<> print A"
grep -q "3.000000 3.000000" velor.prt || scr_fail "the print file holds the matrix"
tail -1 velor.prt | grep -q "^ TIME:" || scr_fail "the print file ends with the time line: $(tail -1 velor.prt)"

# Ctrl-C at a menu (the error menu) stops in order too.
scr_type "$VELOR_INTERACTIVE"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "<>"
scr_type "print nothing"
scr_wait "<< Error Messages >>"
scr_keys C-c
scr_wait "<<< VELOR version"
tail -1 velor.prt | grep -q "^ TIME:" || scr_fail "the print file ends with the time line after the menu"
echo "interrupt: ok"

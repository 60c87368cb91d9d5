#!/bin/sh
# Every screen fits 80 x 24: the start screen, the command window, the help
# viewer beside the error menu's box, the review viewer, and VELORdoc.
. "$(dirname "$0")/lib.sh"

printf 'read C(2,2)\n 0 1 1. 2.\n 1 1 1. 2. 3.\n 0 0 5.\n' > bad.dat
scr_start 80 24 xterm-256color "$VELOR_BIN bad.dat"
scr_wait "continue (Y/N)"
scr_expect_row 1 "    Matrix Interpreter for Structural Systems (VELOR)"
scr_expect_row 18 "                      Input File ........... bad.dat"
scr_expect_row 23 "                      Input Mode ........... fileinput"
scr_expect_row 24 "         File Initialization complete.  Do you wish to continue (Y/N) ?"
scr_keys Enter
scr_wait "[autopause]"
scr_keys o

# The error menu: three messages in a box that closes above the last row,
# below the failed lines, which stay in view.
scr_wait "<< Error Messages >>"
scr_expect_row 1 "  [error menu]"
scr_expect_row 2 "read C(2,2)"
scr_expect_row 5 " 0 0 5."
scr_row 6 | grep -q "┌───────────────" || scr_fail "the box starts below the failed lines"
bottom=$(scr_screen | grep -n "└──────" | cut -d: -f1)
[ -n "$bottom" ] && [ "$bottom" -le 24 ] || scr_fail "the box closes on the screen"

# Help beside the box: the box moves to column 4, the titles take 10 rows.
scr_keys h
scr_wait "Topics Menu"
scr_row 6 | grep -q "^...┌" || scr_fail "the box moves to column 4"
scr_row 13 | grep -q "└─────────────────────┘$" || scr_fail "ten titles end on row 13"
# The list opens on the first topic related to the errors.
scr_keys s
scr_wait "read/C NAME          data lines by columns"
scr_row 13 | grep -q "┘$" || scr_fail "the topic box closes on row 13"
scr_keys Escape
sleep 0.1
scr_keys Escape
scr_wait "  [error menu]"
scr_keys q
scr_wait "<>"

# The review of the print file uses rows 2 .. 24.
scr_type reviewoutput
scr_wait "Quit|Esc"
scr_expect_row 1 "review velor.prt"
scr_row 24 | grep -q '[^ ]' || scr_fail "the review fills row 24"
scr_keys Escape
scr_wait "<>"
scr_type stop
scr_ended

# VELORdoc: pages of 20 titles, boxes from row 2 to row 23.
scr_tmux kill-server
scr_start 80 24 xterm-256color "$VELORDOC_BIN"
scr_wait "Topics Menu"
scr_row 23 | grep -q "^└─────────────────────┘" || scr_fail "VELORdoc's titles end on row 23"
scr_keys s
sleep 0.3
scr_row 23 | grep -q "┘$" || scr_fail "VELORdoc's topic box closes on row 23"
scr_keys q
sleep 0.1
scr_keys q
scr_wait "VELORdoc version"
echo "screens at 80 x 24: ok"

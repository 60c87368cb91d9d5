#!/bin/sh
# The screen follows the terminal: shrinking keeps the newest lines and the
# line being typed in view, enlarging grows the command window, and the
# help viewer, the error menu and the review viewer are drawn again at the
# new size.
. "$(dirname "$0")/lib.sh"

scr_start 100 40 screen "$VELOR_INTERACTIVE"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "<>"
for i in $(seq 1 40); do scr_type "* line $i"; done
scr_wait "* line 40"
scr_tmux send-keys -t "$SCR_NAME" -l "* typed"

# 100 x 40 -> 80 x 25: the prompt with the text being typed is on the last
# row, the newest line just above it.
scr_resize 80 25
scr_wait "<> * typed"
scr_expect_row 25 "<> * typed"
scr_expect_row 24 "* line 40"
scr_expect_row 1 "   Matrix Interpreter"

# 80 x 25 -> 80 x 30: the window grows; five more lines fill it to row 30.
scr_resize 80 30
scr_keys Enter
for i in 41 42 43 44; do scr_type "* line $i"; done
scr_wait "* line 44"
scr_expect_row 29 "<> * line 44"
scr_expect_row 30 "<>"

# The help viewer at 80 x 40, then at 80 x 24: pages of 18, then of 10.
scr_resize 80 40
scr_type help
scr_wait "Topics Menu"
scr_row 21 | grep -q "└" || scr_fail "a page of 18 titles ends on row 21"
scr_resize 80 24
scr_row 13 | grep -q "└" || scr_fail "a page of 10 titles ends on row 13"
scr_row 21 | grep -q "└" && scr_fail "the old box is gone"
scr_expect_row 1 "[help_menu]"
scr_wait "Topics Menu"
scr_keys Escape
scr_gone "Topics Menu"

# The error menu's box and menu line at a new size.
scr_type "print nothing"
scr_wait "<< Error Messages >>"
scr_resize 80 30
scr_wait "<< Error Messages >>"
scr_expect_row 1 "  [error menu]"
scr_keys q
scr_gone "<< Error Messages >>"

# The review of the print file fills the window it has.
scr_type reviewoutput
scr_wait "Quit|Esc"
scr_resize 80 24
scr_expect_row 1 "review"
scr_row 24 | grep -q '[^ ]' || scr_fail "the review fills row 24"
scr_keys q
scr_wait "<>"
scr_expect_row 24 "<>"

# The DOS operations' text and the reply being typed at its pause stay on
# their rows when the window shrinks under them (its newest lines move up),
# and come back when it grows.
scr_resize 80 40
for i in $(seq 1 40); do scr_type "* more $i"; done
scr_wait "* more 40"
scr_type dosoperations
scr_wait "[DosOperations]"
scr_keys c
scr_wait "Pause - Please enter"
scr_tmux send-keys -t "$SCR_NAME" -l "echo x"
scr_resize 80 24
scr_expect_row 1 "   [DosOperations]"
scr_expect_row 3 "A sequence of DOS operations"
scr_expect_row 9 "Pause - Please enter a blank line"
scr_expect_row 10 "echo x"
scr_keys C-u Enter
scr_keys f
scr_wait "Input File ........... interactive"
scr_resize 80 30
scr_expect_row 3 "Input File ........... interactive"
scr_expect_row 6 "VELOR Help File ...... velor.hlp"
scr_keys e
scr_wait "<>"
scr_type stop
scr_ended

# Step-by-step: the line typed for Insert keeps its prompt through a resize.
scr_tmux kill-server
printf 'define A(1,1) 1.\ndefine B(1,1) 2.\n' > steps.dat
scr_start 80 25 screen "$VELOR_BIN steps.dat stepbystep"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "Next: define A(1,1) 1."
scr_keys i
scr_tmux send-keys -t "$SCR_NAME" -l "* typed"
scr_resize 80 24
scr_wait "<> * typed"
scr_expect_row 2 "<> * typed"
scr_keys Enter
scr_wait "Next: define A(1,1) 1."
scr_keys Enter
scr_wait "Next: define B(1,1) 2."
scr_keys Enter
scr_wait "End-of-File encountered"
scr_type stop
scr_ended
echo "resize: ok"

#!/bin/sh
# No silent waits: the census pause, read's "Data outside Matrix
# Dimensions." and a "**" comment line show the continue prompt; the values
# typed at read's running position stay in view in the window.
. "$(dirname "$0")/lib.sh"

i=1
: > many.dat
while [ $i -le 95 ]; do echo "define M$i(1,1)" >> many.dat; i=$((i + 1)); done

scr_start 80 24 screen "$VELOR_BIN many.dat"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "[autopause]"
scr_keys o
scr_wait "End-of-File encountered"

# The census pauses after 23 lines and says so.
scr_type census
scr_wait "<ENTER>_to_continue"
scr_expect_row 1 " census: more matrices follow."
scr_row 1 | grep -q "<ENTER>_to_continue$" || scr_fail "the continue prompt ends the menu row"
scr_absent "M93(1,1)"
scr_keys Enter
scr_wait "M93(1,1)"
scr_expect_row 1 "   Matrix Interpreter"

# read at the keyboard: the running position, the values typed, the wait.
scr_type "read B(2,2)"
scr_wait "  1   1"
scr_expect_row 1 "  1   1"
scr_type "1. 2. 3."
scr_wait " Data outside Matrix Dimensions."
scr_row 1 | grep -q "<ENTER>_to_continue$" || scr_fail "the continue prompt after the message"
scr_keys Enter
scr_wait "  1   1"
scr_type "1. 2."
scr_wait "  2   1"
scr_screen | grep -q "^   1   1   1. 2.$" || scr_fail "the values typed are shown in the window"
scr_type "3. 4."
scr_wait "   2   1   3. 4."
scr_expect_row 1 "   Matrix Interpreter"

# A line continued with "&" at the keyboard: the next line is asked for at
# a prompt of its own, below the line it continues.
scr_type "define D(1,2) &"
scr_wait "define D(1,2) &"
row=$(scr_screen | grep -n "define D(1,2) &$" | cut -d: -f1)
scr_expect_row $((row + 1)) "<>"
scr_type "7. 8."
scr_wait "7. 8."
scr_screen | grep -A1 "define D(1,2) &$" | tail -1 | grep -q "7\. 8\.$" ||
  scr_fail "the continuation stays on the row below the line it continues"
scr_wait_logged " 7. 8."

# A "**" comment line waits for a key, and says so.
scr_type "** look here"
scr_wait "<ENTER>_to_continue"
scr_expect_row 1 " Paused at a \"**\" comment line."
scr_keys Enter
scr_wait "<>"
scr_expect_row 1 "   Matrix Interpreter"
scr_type stop
scr_ended
echo "waits: ok"

#!/bin/sh
# The review of the command file, M on an earlier line: the matrices made
# after the mark go, input moves to the keyboard, and the command window
# says so and how to go on; fileinput replays the file from the line after
# the mark.
. "$(dirname "$0")/lib.sh"

printf '%s\n' "define A (2,2)" "unit A" "add A A B" "reviewinput" "print B" "stop" >job.dat
scr_start 80 24 xterm-256color "$VELOR_BIN job.dat out.prt"
scr_wait "continue (Y/N)"
scr_keys y
scr_wait "[autopause]"
scr_keys o
scr_wait "Mark"
# Up to "unit A" (line 2), mark it, leave.
scr_keys Down
scr_wait "0006/   2"
scr_keys m Escape
scr_wait " Input is at the keyboard now; fileinput goes on at line 3 of job.dat."
scr_wait "<>"
scr_type census
scr_wait "A(2,2)"
scr_absent "B(2,2)"
scr_type fileinput
scr_wait "Mark"
scr_keys Escape
scr_type stop
scr_ended
grep -qx " add A A B" out.prt || scr_fail "the file did not go on after the mark"
[ "$(grep -c '^ add A A B$' out.prt)" = 2 ] || scr_fail "line 3 was not read again"
echo "review_mark: ok"

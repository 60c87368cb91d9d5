#!/bin/sh
# The first-run question, the review's menu bar, the DOS shell on a clean
# screen with a recall list of its own, and vt100 left as it was found.
. "$(dirname "$0")/lib.sh"

# No command file: one line says what was looked for; each question has a
# row of its own.
scr_start 80 24 xterm-256color "$VELOR_BIN"
scr_wait "enter new filename:"
scr_expect_row 1 " velor.dat not found; interactive starts at the keyboard."
scr_expect_row 2 " Input File does not exist; enter new filename:"
scr_type nosuch.dat
scr_wait "nosuch.dat"
scr_expect_row 2 " Input File does not exist; enter new filename: nosuch.dat"
scr_expect_row 3 " Input File does not exist; enter new filename:"
scr_type interactive
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "<>"

# A line typed past 80 columns is not stopped with a bell: it is cut on
# Enter, and the first 80 columns run.
long="* 345678901234567890123456789012345678901234567890123456789012345678901234567890TAIL"
scr_type "$long"
scr_wait_logged " * 345678901234567890123456789012345678901234567890123456789012345678901234567890"
[ "$(scr_tmux display-message -p -t "$SCR_NAME" '#{window_bell_flag}')" = 0 ] || scr_fail "no bell while typing"
scr_absent "TAIL"

# The review's line count stands apart from "Quit|Esc".
scr_type reviewoutput
scr_wait "Quit|Esc"
scr_row 1 | grep -q "Quit|Esc 00[0-9][0-9]/   1" || scr_fail "a blank between Quit|Esc and the count"
scr_keys Escape
scr_gone "Quit|Esc"

# DOS operations: each shell command starts on a cleared screen.
scr_type dosoperations
scr_wait "[DosOperations]"
scr_keys d
scr_wait "Pause - Please enter"
scr_type "echo first-command"
scr_wait "Press Enter to return to VELOR."
scr_keys Enter
scr_wait "[DosOperations]"
scr_keys d
scr_wait "Pause - Please enter"
scr_type "echo second-command"
scr_wait "second-command"
scr_absent "first-command"
[ "$(scr_screen | grep -c 'Press Enter to return')" = 1 ] || scr_fail "one return line only"
scr_keys Enter
scr_wait "[DosOperations]"
scr_keys e
scr_wait "<>"
# Up at the prompt recalls the commands, not the shell's.
scr_keys Up
scr_wait "<> dosoperations"
scr_keys Up
scr_wait "<> reviewoutput"
scr_absent "<> echo"
scr_keys Escape
sleep 0.1
scr_type stop
scr_ended

# vt100 and the linux console have no alternate screen: after stop nothing
# of the last screen stays.
for term in vt100 linux; do
  scr_tmux kill-server
  scr_shell 80 24 $term
  scr_wait 'shell$'
  scr_type "$VELOR_INTERACTIVE"
  scr_wait "continue (Y/N)"
  scr_keys Enter
  scr_wait "<>"
  scr_type "* a line"
  scr_type stop
  scr_wait "<<< VELOR version"
  scr_wait 'shell$'
  scr_absent "Matrix Interpreter"
  scr_absent "* a line"
done
echo "small faults: ok"

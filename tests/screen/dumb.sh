#!/bin/sh
# TERM=dumb: a line console that says what it waits for: the prompt before
# each typed line, the menu line before each key, the error box and the
# help pages as lines; VELORdoc too.
. "$(dirname "$0")/lib.sh"

last_line() { scr_screen | grep -v '^$' | tail -1; }

scr_start 80 24 dumb "$VELOR_INTERACTIVE"
scr_wait "continue (Y/N) ?"
scr_keys Enter
scr_wait "<>"
[ "$(last_line)" = "<>" ] || scr_fail "the prompt waits on the last line"
scr_type "print nothing"
scr_wait "[error menu]"
scr_wait "<< Error Messages >>"
scr_wait "error 82: print: the matrix does not exist."
[ "$(last_line)" = "  [error menu]   Error_list  Census  Dosopx  review_[Input Output]  Help  Quit" ] ||
  scr_fail "the error menu line is the last before its key"
scr_type h
scr_wait "Topics Menu"
scr_wait "[help_menu]"
# The list opens on the first topic related to the error: print.
scr_type s
scr_wait "print[/E] NAME"
scr_wait "Start"
scr_type q
scr_type q
sleep 0.2
scr_type q
scr_wait "<>"
scr_type mode
scr_wait "[mode_menu]"
scr_keys Enter
scr_wait "<>"
scr_type stop
scr_wait "<<< VELOR version"
scr_ended
grep -q "^ TIME:" velor.prt || scr_fail "the run stopped in order"

scr_tmux kill-server
scr_start 80 24 dumb "$VELORDOC_BIN"
scr_wait "Topics Menu"
scr_wait "[help_menu]"
scr_type q
scr_wait "VELORdoc version"
echo "dumb: ok"

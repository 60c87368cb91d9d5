#!/bin/sh
# A file of the run that cannot be used is named on the terminal's start
# screen, with the system's reason, between the information lines and the
# logo; a print file that takes no text is never shown as appended to, and
# the run that goes on anyway ends with exit status 2.
. "$(dirname "$0")/lib.sh"

printf 'type ran\n' >run.dat
mkdir d.prt x.mlb
ln -s /dev/full full.prt

# A print file that is a directory.
scr_start 80 24 xterm-256color "sh -c '\"$VELOR_BIN\" run.dat d.prt; echo \$? >status.txt'"
scr_wait "continue (Y/N)"
scr_expect_row 6 "  Cannot open the print file d.prt: Is a directory"
scr_wait "Output File .......... d.prt"
scr_keys Enter
scr_wait "[autopause]"
scr_keys o
scr_wait "<>"
scr_type stop
scr_ended
[ "$(cat status.txt)" = 2 ] || scr_fail "exit status 2, not $(cat status.txt)"
scr_tmux kill-server

# A print file on a full disk exists, yet nothing is appended to it.
scr_start 80 24 xterm-256color "$VELOR_BIN" run.dat full.prt
scr_wait "continue (Y/N)"
scr_expect_row 6 "  Cannot write the print file full.prt: No space left on device"
scr_wait "Output File .......... full.prt"
scr_absent "(appended)"
scr_keys n
scr_ended
scr_tmux kill-server

# A library file that cannot be created.
scr_start 80 24 xterm-256color "$VELOR_BIN" run.dat o.prt x.mlb
scr_wait "continue (Y/N)"
scr_expect_row 6 "  Cannot create the matrix library file x.mlb: Is a directory"
scr_wait "Matrix Library File .. x.mlb"
scr_keys n
scr_ended
echo "start problems: ok"

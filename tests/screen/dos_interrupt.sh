#!/bin/sh
# Ctrl-C at the shell command of the DOS operations clears the reply; its
# notice does not offer stop, which would go to the shell as a command; an
# empty line goes back to the menu and the run goes on.  The same on the
# line console.
. "$(dirname "$0")/lib.sh"

for term in xterm-256color dumb; do
  scr_start 80 24 "$term" "$VELOR_INTERACTIVE"
  scr_wait "continue (Y/N)"
  scr_keys Enter
  scr_wait "<>"
  scr_type dosoperations
  scr_wait "[DosOperations]"
  # A menu key: typed alone on the full screen, as a line on the line console.
  if [ "$term" = dumb ]; then scr_type d; else scr_keys d; fi
  scr_wait "enter single DOS command"
  scr_keys -l "ls"
  scr_keys C-c
  scr_wait "Ctrl-C clears the line; Ctrl-C twice ends VELOR now."
  scr_absent "Type stop"
  sleep 2.2
  scr_keys Enter
  scr_wait "[DosOperations]"
  if [ "$term" = dumb ]; then scr_type e; else scr_keys e; fi
  scr_wait "<>"
  scr_type stop
  scr_ended
  tail -1 velor.prt | grep -q "^ TIME:" || scr_fail "$term: the run did not stop in order"
  rm -f velor.prt
done
echo "dos_interrupt: ok"

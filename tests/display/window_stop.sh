#!/bin/sh
# While the plot view waits for keys from its window, the terminal VELOR runs
# in is still heard: Ctrl-C there, or the terminal going away, stops the run
# in order (the window closes, the print file ends with the stop sequence)
# instead of leaving it waiting on the window.
. "$(dirname "$0")/lib.sh"
dsp_need tmux

dsp_start_x 1280x1024
{ dsp_portal_model; echo interactive; } >model.dat

# open_view PRINT-FILE: VELOR in the terminal, the plot view open in its
# window with the picture drawn.
open_view() {
  dsp_term_start "'$VELOR_BIN' --window model.dat $1"
  velor=$(dsp_tmux display-message -p -t t '#{pane_pid}')
  dsp_term_wait "continue (Y/N)"
  dsp_term_keys y
  dsp_term_wait "[autopause]"
  dsp_term_keys o
  dsp_term_prompt
  dsp_term_type plot
  win=$(dsp_window "VELOR plot")
  dsp_keys "$win" x
  dsp_wait_file "$1" " plot"
  sleep 0.3
}
stopped_in_order() {
  dsp_gone "$velor" 5
  dsp_no_window "VELOR plot" 1
  tail -n 1 "$1" | grep -q '^ TIME: ' || dsp_fail "$1 does not end with the stop sequence: $(tail -n 3 "$1")"
  n=40
  while [ -n "$(dsp_leftovers)" ] && [ "$n" -gt 0 ]; do
    sleep 0.05
    n=$((n - 1))
  done
  [ -z "$(dsp_leftovers)" ] || dsp_fail "VELOR processes left running: $(dsp_leftovers)"
}

open_view interrupt.prt
dsp_term_keys C-c
dsp_term_ended 5
stopped_in_order interrupt.prt

dsp_tmux kill-server
open_view hangup.prt
dsp_tmux kill-server
stopped_in_order hangup.prt
echo "plot window: Ctrl-C at the terminal and a terminal that goes away stop the run in order"

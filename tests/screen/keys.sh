#!/bin/sh
# Keys in every encoding a terminal sends, typed as raw bytes: Home and End
# in four encodings, Backspace as ^H and ^?, Delete, the keypad in
# application mode; unknown sequences are swallowed whole, in the prompt,
# in the help viewer and in VELORdoc.
. "$(dirname "$0")/lib.sh"

# The prompt, whatever TERM says: the keys are decoded by the program, not
# by the terminal description.
prompt_keys() {
  # b Home *a End c: the Home and End encodings of tmux/VT220, ANSI, the
  # application cursor mode and rxvt.
  line() {  # line HOME-HEX END-HEX
    scr_tmux send-keys -t "$SCR_NAME" -l "$3"
    scr_raw $1
    scr_tmux send-keys -t "$SCR_NAME" -l "*$4"
    scr_raw $2
    scr_tmux send-keys -t "$SCR_NAME" -l "$5"
    scr_keys Enter
  }
  line "1b 5b 31 7e" "1b 5b 34 7e" b a c
  line "1b 5b 48" "1b 5b 46" e d f
  line "1b 4f 48" "1b 4f 46" h g i
  line "1b 5b 37 7e" "1b 5b 38 7e" k j l
  scr_wait "<> *jkl"
  for l in "*abc" "*def" "*ghi"; do scr_wait "<> $l"; done

  # Backspace as ^H and as ^?, Delete, Left; unknown sequences (F13, a paste
  # marker, a device reply) and F5 leave nothing behind; keypad 1 2 . in
  # application mode type what they show.
  scr_tmux send-keys -t "$SCR_NAME" -l "*mnXYo"
  scr_raw 1b 5b 44 08 7f 1b 5b 33 7e
  scr_raw 1b 5b 32 35 7e 1b 5b 32 30 30 7e 1b 5b 3f 31 3b 32 63 1b 5b 31 35 7e
  scr_raw 1b 4f 71 1b 4f 72 1b 4f 6e
  scr_keys Enter
  scr_wait "<> *mn12."
  scr_absent "~"
  scr_absent "[?"
}

for term in tmux-256color xterm-256color linux vt100 screen; do
  scr_start 80 24 $term "$VELOR_INTERACTIVE"
  scr_wait "continue (Y/N)"
  scr_keys Enter
  scr_wait "<>"
  prompt_keys
  [ $term = screen ] || { scr_type stop; scr_ended; }
done

# The help viewer: End as ESC [ 4 ~ goes to the last page and does not
# close it; Esc alone leaves it, and the prompt is clean.
scr_type help
scr_wait "Topics Menu"
scr_raw 1b 5b 34 7e
sleep 0.3
scr_wait "Topics Menu"
scr_raw 1b 5b 31 7e
sleep 0.3
scr_keys Escape
scr_gone "Topics Menu"
scr_wait "<>"
scr_absent "[4~"
scr_absent "[1~"
scr_type stop
scr_ended

# VELORdoc ended right after End leaves nothing on the shell's line.
scr_tmux kill-server
scr_shell 80 24 xterm-256color
scr_wait 'shell$'
scr_type "$VELORDOC_BIN"
scr_wait "Topics Menu"
scr_raw 1b 5b 34 7e
sleep 0.2
scr_raw 71
scr_wait "VELORdoc version"
sleep 0.3
last=$(scr_screen | grep 'shell\$' | tail -1)
[ "$last" = 'shell$' ] || scr_fail "the shell's line should be empty: '$last'"
echo "keys: ok"

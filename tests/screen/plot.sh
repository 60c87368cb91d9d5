#!/bin/sh
# The plot view in a terminal that shows no pictures (tmux answers no sixel
# query): the braille picture with the menu bar and the data panel as text,
# stepping to a nodepoint, the orientation dialog typed at the keyboard,
# and leaving with the text screen as it was and the next command working.
. "$(dirname "$0")/lib.sh"

cat > frame.dat <<'EOF'
nodepoint 1 0.0 0.0
nodepoint 2 6.0 0.0
nodepoint 3 0.0 4.0
nodepoint 4 6.0 4.0
material 1 2.0E8
geoproperty 1 0.01 1.0E-4
beam2 1 1 1 1 3
beam2 2 1 1 2 4
beam2 3 1 1 3 4
EOF
scr_start 80 30 xterm-256color "$VELOR_BIN frame.dat"
scr_wait "continue (Y/N)"
scr_keys Enter
scr_wait "[autopause]"
scr_keys o
scr_wait "<>"
before=$(scr_screen)

scr_type plot
scr_wait "_  view/plot  [Xy Zx zY perspecTive Orientation]  [Element Nodepoint]  esc/Quit"
scr_keys X
scr_wait "[XY Zx zY perspecTive Orientation]"
# The frame of the plot window in braille, the columns in the picture.
scr_row 2 | grep -q "^⡏⠉⠉" || scr_fail "the plot window's frame on row 2"
[ "$(scr_screen | grep -c "⡇ *⡇ *⡇ *⢸")" -ge 10 ] || scr_fail "the two columns of the portal"

# Stepping to nodepoint 2: its panel at columns 69 .. 80.
scr_keys S
scr_wait "[STEP Find Data]"
scr_keys Down
scr_wait "   2   1/044"
scr_row 3 | grep -q " Coordinates$" || scr_fail "Coordinates on row 3"
scr_row 4 | grep -q "       6.000$" || scr_fail "x of nodepoint 2 on row 4"
scr_keys Escape
scr_wait "[XY Zx zY perspecTive Orientation]"

# The orientation dialog: 3 a 0, Backspace, 5 gives 35 degrees.
scr_keys O
scr_wait "Angle about"
scr_wait "ORIENTATION"
scr_keys Z
scr_wait "z angle deg?"
scr_tmux send-keys -t "$SCR_NAME" -l "3a0"
scr_keys BSpace
scr_tmux send-keys -t "$SCR_NAME" -l "5"
scr_wait "35_"
scr_keys Enter
scr_wait "    35.00"
scr_keys q
scr_wait "PERSPECTIVE"

# Leaving: the text screen is back as it was, with the plot line typed at
# the prompt and a new prompt below it (the window is not full, so nothing
# scrolls).
scr_keys q
scr_gone "view/plot"
scr_wait "<>"
printf '%s\n' "$before" | sed '1d; /^$/d; s/^<>$/plot/' > want.txt
echo "<>" >> want.txt
scr_screen | sed '1d; /^$/d' > got.txt
diff want.txt got.txt >/dev/null || { diff want.txt got.txt; scr_fail "the text screen after the view"; }
scr_type "type after the view"
scr_wait "<> type after the view"
scr_type stop
scr_ended

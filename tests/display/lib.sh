# Helpers for the display tests: a private X server (Xvfb) with no window
# manager, the real program shown on it, keys typed with xdotool, and
# screenshots taken with ImageMagick and compared with the picture that the
# plot view exports on W.  Sourced by every tests/display/*.sh.
#
# The test runs in a scratch directory with the help file copied in.
# Environment: VELOR_BIN, VELOR_HLP, VELOR_PLOT_REFS (the reviewed pictures),
# VELOR_WM_CLOSE (the window-closing helper; empty when X11 was not found).
set -eu
export LC_ALL=C.UTF-8

# dsp_need TOOL...: skips the test (exit 77) when a tool is missing.
dsp_need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$tool is not installed: display test skipped"
      exit 77
    fi
  done
}
dsp_need Xvfb xdotool xwininfo import compare convert identify
# A stand-in convert without ImageMagick behind it cannot compare pictures.
if ! compare -version 2>/dev/null | grep -q ImageMagick; then
  echo "ImageMagick is not installed: display test skipped"
  exit 77
fi

DSP_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velor_display.XXXXXX")
DSP_XPID=""
DSP_PIDS=""
dsp_cleanup() {
  if [ -n "${DSP_TMUX:-}" ] && command -v tmux >/dev/null 2>&1; then dsp_tmux_cleanup; fi
  for p in $DSP_PIDS; do kill "$p" >/dev/null 2>&1 || true; done
  if [ -n "$DSP_XPID" ]; then kill "$DSP_XPID" >/dev/null 2>&1 || true; fi
  if [ -n "${DSP_KEEP:-}" ]; then echo "kept: $DSP_DIR"; else rm -rf "$DSP_DIR"; fi
}
trap dsp_cleanup EXIT
trap 'exit 1' INT TERM
cp "$VELOR_HLP" "$DSP_DIR/velor.hlp"
cd "$DSP_DIR"

dsp_fail() {
  echo "FAIL: $*"
  if [ -n "${DSP_TERM:-}" ]; then
    echo "---- text screen ----"
    dsp_screen
    echo "---------------------"
  fi
  DSP_KEEP=1
  exit 1
}

# dsp_start_x WIDTHxHEIGHT: starts Xvfb on a free display number (the server
# chooses and tells it) and exports DISPLAY.
dsp_start_x() {
  rm -f xdisplay
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>xdisplay >xvfb.log 2>&1 &
  DSP_XPID=$!
  n=100
  while [ "$n" -gt 0 ] && ! grep -q '[0-9]' xdisplay 2>/dev/null; do
    sleep 0.05
    n=$((n - 1))
  done
  grep -q '[0-9]' xdisplay 2>/dev/null || dsp_fail "Xvfb did not start: $(cat xvfb.log)"
  DISPLAY=":$(tr -dc 0-9 <xdisplay)"
  export DISPLAY
}

# dsp_stop_x: kills the X server (the display is lost).
dsp_stop_x() {
  kill "$DSP_XPID"
  wait "$DSP_XPID" 2>/dev/null || true
  DSP_XPID=""
}

# dsp_viewable ID: the window exists and is mapped.
dsp_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"
}

# dsp_window TITLE [SECONDS]: waits for a top-level window of that title that
# is shown, and still the same a moment later (a window may be made and
# replaced while it opens), and prints its id.
dsp_window() {
  n=$(( ${2:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    id=$(xwininfo -root -children 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\".*/\1/p" | head -n 1)
    if [ -n "$id" ] && dsp_viewable "$id"; then
      sleep 0.1
      if dsp_viewable "$id"; then
        echo "$id"
        return 0
      fi
    fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "no window called $1"
}

# dsp_no_window TITLE [SECONDS]: waits until no window has that title.
dsp_no_window() {
  n=$(( ${2:-5} * 20 ))
  while [ "$n" -gt 0 ]; do
    if ! xwininfo -root -children 2>/dev/null | grep -qF "\"$1\""; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "the window $1 is still open"
}

# dsp_size ID: the window's width x height as xwininfo tells it.
dsp_size() {
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}'
}

# dsp_keys ID KEY...: keys typed into the window (focus given first: there is
# no window manager to give it).
dsp_keys() {
  win=$1
  shift
  xdotool windowfocus --sync "$win" >/dev/null 2>&1 || xdotool windowfocus "$win"
  for k in "$@"; do
    xdotool key --delay 30 "$k"
  done
}

# dsp_type ID TEXT: text typed into the window, then Return.
dsp_type() {
  xdotool windowfocus --sync "$1" >/dev/null 2>&1 || xdotool windowfocus "$1"
  xdotool type --delay 20 "$2"
  xdotool key Return
}

# dsp_differing A B FUZZ: how many pixels of two pictures of one size differ
# by more than FUZZ (a percentage of the colour range; 0 = exact).
dsp_differing() {
  compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 || true
}

# dsp_wait_shot CMD SHOT WANT FUZZ [SECONDS]: takes screenshots with CMD
# (writing SHOT) until SHOT matches the picture WANT; fails after SECONDS
# showing how many pixels differ.
dsp_wait_shot() {
  cmd=$1 shot=$2 want=$3 fuzz=$4
  n=$(( ${5:-10} * 4 ))
  while [ "$n" -gt 0 ]; do
    if eval "$cmd" 2>/dev/null && [ "$(dsp_differing "$shot" "$want" "$fuzz")" = 0 ]; then return 0; fi
    sleep 0.25
    n=$((n - 1))
  done
  dsp_fail "the screen does not show $want: $(dsp_differing "$shot" "$want" "$fuzz") pixels differ (fuzz $fuzz); see $DSP_DIR/$shot"
}

# dsp_wait_file FILE TEXT [SECONDS]: waits until FILE holds TEXT.
dsp_wait_file() {
  n=$(( ${3:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    if grep -qF -- "$2" "$1" 2>/dev/null; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "$1 does not hold: $2"
}

# dsp_gone PID [SECONDS]: waits until the process has ended.
dsp_gone() {
  n=$(( ${2:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    if ! kill -0 "$1" 2>/dev/null; then return 0; fi
    # Ended, not yet reaped by its parent.
    case "$(ps -o stat= -p "$1" 2>/dev/null)" in Z*) return 0 ;; esac
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "process $1 did not end: $(ps -o pid,ppid,stat,wchan:20,args -p "$1" | tail -n +2)"
}

# The portal frame of the examples without its analysis
# (tests/plot/portal_model.dat): the plot view opens on the picture
# reviewed as portal_xy.png once X is typed.
dsp_portal_model() { cat "$VELOR_PLOT_REFS/portal_model.dat"; }

# A text terminal beside the X server: VELOR in tmux (a private server
# socket), its screen read back with capture-pane.
DSP_TMUX="velor_display_$$"
dsp_tmux() { tmux -L "$DSP_TMUX" -f /dev/null "$@"; }
dsp_tmux_cleanup() { dsp_tmux kill-server >/dev/null 2>&1 || true; }
# dsp_term_start COMMAND...: runs COMMAND in an 80 x 24 tmux session with
# DISPLAY passed on; the pane stays after the program ends.
dsp_term_start() {
  dsp_need tmux
  DSP_TERM=1
  dsp_tmux new-session -d -s t -x 80 -y 24 \
    "cd '$DSP_DIR' && DISPLAY='$DISPLAY' TERM=screen LC_ALL=C.UTF-8 exec $*"
  dsp_tmux set-option -t t remain-on-exit on >/dev/null
}
dsp_screen() { dsp_tmux capture-pane -p -t t; }
dsp_term_keys() { dsp_tmux send-keys -t t "$@"; }
dsp_term_type() {
  dsp_tmux send-keys -t t -l "$1"
  dsp_tmux send-keys -t t Enter
}
# dsp_term_wait TEXT [SECONDS]: waits until TEXT is on the terminal's screen.
dsp_term_wait() {
  n=$(( ${2:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    if dsp_screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "waited for: $1"
}
# dsp_term_prompt [SECONDS]: waits for an empty prompt row (the row of a
# command typed keeps it as "<> plot" until the command is done).
dsp_term_prompt() {
  n=$(( ${1:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    if dsp_screen | grep -qxF '<>'; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "waited for an empty prompt"
}
# dsp_term_count TEXT COUNT [SECONDS]: waits until COUNT rows of the screen
# hold TEXT.
dsp_term_count() {
  n=$(( ${3:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    if [ "$(dsp_screen | grep -cF -- "$1")" = "$2" ]; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "waited for $2 rows holding: $1"
}
dsp_term_ended() {
  n=$(( ${1:-10} * 20 ))
  while [ "$n" -gt 0 ]; do
    if [ "$(dsp_tmux display-message -p -t t '#{pane_dead}')" = 1 ]; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  dsp_fail "the program did not end"
}

# dsp_leftovers: VELOR processes (the interpreter or a window of it) still
# running in the scratch directory.
dsp_leftovers() {
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = velor ] || continue
    [ "$(readlink "$p/cwd" 2>/dev/null)" = "$DSP_DIR" ] || continue
    echo "${p#/proc/}"
  done
}

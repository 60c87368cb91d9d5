# Helpers for the screen tests: the real program in a tmux session of its
# own (a private server socket), keys sent as tmux names or raw bytes, and
# the screen read back with capture-pane.  Sourced by every tests/screen/*.sh.
#
# The test runs in a scratch directory with the help file copied in.
# Environment: VELOR_BIN, VELORDOC_BIN, VELOR_HLP (set by ctest).
set -eu
export LC_ALL=C.UTF-8

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: screen test skipped"
  exit 77
fi

SCR_SOCKET="velor_screen_$$"
SCR_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velor_screen.XXXXXX")
SCR_NAME=t
scr_tmux() { tmux -L "$SCR_SOCKET" -f /dev/null "$@"; }
scr_cleanup() {
  scr_tmux kill-server >/dev/null 2>&1 || true
  rm -rf "$SCR_DIR"
}
trap scr_cleanup EXIT INT TERM
cp "$VELOR_HLP" "$SCR_DIR/velor.hlp"
cd "$SCR_DIR"

# scr_start COLS ROWS TERM COMMAND...: runs COMMAND in a new session of the
# given size with TERM set; the pane stays after the program ends.
# Each session gets a server of its own: a client that reaches a server
# still going away after kill-server fails ("server exited unexpectedly").
SCR_RUN=0
scr_start() {
  cols=$1 rows=$2 term=$3
  shift 3
  scr_tmux kill-server >/dev/null 2>&1 || true
  SCR_RUN=$((SCR_RUN + 1))
  SCR_SOCKET="velor_screen_$$_$SCR_RUN"
  scr_tmux new-session -d -s "$SCR_NAME" -x "$cols" -y "$rows" \
    "cd '$SCR_DIR' && TERM=$term LC_ALL=C.UTF-8 exec $*"
  scr_tmux set-option -t "$SCR_NAME" remain-on-exit on >/dev/null
  scr_tmux set-option -t "$SCR_NAME" window-size manual >/dev/null 2>&1 || true
}

# scr_shell COLS ROWS TERM: an interactive shell in the session (for job
# control: Ctrl-Z and fg).
scr_shell() {
  scr_start "$1" "$2" "$3" "env PS1='shell\$ ' bash --norc --noprofile -i"
}

scr_keys() { scr_tmux send-keys -t "$SCR_NAME" "$@"; }
# scr_raw HEX...: bytes typed as they stand (hexadecimal).
scr_raw() { scr_tmux send-keys -t "$SCR_NAME" -H "$@"; }
# scr_type TEXT: literal text, then Enter.
scr_type() {
  scr_tmux send-keys -t "$SCR_NAME" -l "$1"
  scr_tmux send-keys -t "$SCR_NAME" Enter
}
scr_screen() { scr_tmux capture-pane -p -t "$SCR_NAME"; }
# scr_resize COLS ROWS: tmux hands a new size to the program a moment later.
scr_resize() {
  scr_tmux resize-window -t "$SCR_NAME" -x "$1" -y "$2"
  sleep 0.6
}

scr_fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  scr_screen | cat -A | sed 's/\$$//'
  echo "----------------"
  exit 1
}

# scr_wait TEXT [SECONDS]: waits until TEXT (a fixed string) is on the screen.
scr_wait() {
  n=$(( ${2:-5} * 20 ))
  while [ "$n" -gt 0 ]; do
    if scr_screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  scr_fail "waited for: $1"
}

# scr_wait_logged LINE [FILE]: waits until FILE (default velor.prt) holds
# LINE as a whole line; what is typed shows on the screen before it has run.
scr_wait_logged() {
  n=100
  until grep -qxF -- "$1" "${2:-velor.prt}" 2>/dev/null; do
    n=$((n - 1))
    [ "$n" -gt 0 ] || scr_fail "logged: $1"
    sleep 0.05
  done
}

# scr_gone TEXT [SECONDS]: waits until TEXT is no longer on the screen.
scr_gone() {
  n=$(( ${2:-5} * 20 ))
  while [ "$n" -gt 0 ]; do
    if ! scr_screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  scr_fail "waited for this to go: $1"
}

# scr_row N: text of screen row N (1-based).
scr_row() { scr_screen | sed -n "${1}p"; }

# scr_expect_row N TEXT: row N starts with TEXT.
scr_expect_row() {
  case "$(scr_row "$1")" in
    "$2"*) ;;
    *) scr_fail "row $1 should start with: $2" ;;
  esac
}

# scr_absent TEXT: TEXT is not on the screen.
scr_absent() {
  if scr_screen | grep -qF -- "$1"; then scr_fail "should not be shown: $1"; fi
}

# scr_ended [SECONDS]: waits until the program has ended.
scr_ended() {
  n=$(( ${1:-5} * 20 ))
  while [ "$n" -gt 0 ]; do
    if [ "$(scr_tmux display-message -p -t "$SCR_NAME" '#{pane_dead}')" = 1 ]; then return 0; fi
    sleep 0.05
    n=$((n - 1))
  done
  scr_fail "the program did not end"
}

# An interactive run: no command file, "interactive" named on the line.
VELOR_INTERACTIVE="$VELOR_BIN interactive"

# What every tmux journey needs: a private tmux server, the screen as text, waits with a
# bound, a failure that shows the screen, and a clean-up that always runs.
# Set NAME (a word for the journey) before sourcing; SESSION is the tmux session's name.
SOCK="lume-${NAME:-journey}-$$"
SESSION=${SESSION:-journey}
CLEANUP_DIRS=()

T() { tmux -L "$SOCK" -f /dev/null "$@"; }
cleanup() {
    T kill-server >/dev/null 2>&1 || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCK"  # tmux leaves its socket behind
    for d in "${CLEANUP_DIRS[@]}"; do rm -rf "$d"; done
}
trap cleanup EXIT

screen_now() { T capture-pane -p -t "$SESSION" "$@" 2>/dev/null; }
fail() {
    echo "${NAME:-journey}: FAIL: $*" >&2
    echo "--- the screen was ---" >&2
    screen_now >&2
    exit 1
}
# Waits (at most ${WAIT_TENTHS:-50} tenths of a second) until the screen shows the text.
wait_for() {
    local text=$1 what=$2
    for _ in $(seq 1 "${WAIT_TENTHS:-50}"); do
        screen_now | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "$what: \"$text\" did not appear in time"
}

# Sends keys one at a time, each given time to arrive on its own (so Esc is never taken
# for the start of a key's sequence); keys_literal types a text as it stands.
keys() {
    for k in "$@"; do
        T send-keys -t "$SESSION" "$k"
        sleep 0.08
    done
}
keys_literal() { T send-keys -t "$SESSION" -l "$1"; sleep 0.08; }

# The search program's action menu of a record, passing the Display-more menu with Nothing
# when it comes up. Its items stand two blanks apart, or one when Verses would not fit so.
to_action_menu() {
    for _ in $(seq 1 50); do
        screen_now | grep -qE "Fwd Search {1,2}Bkwd Search" && return 0
        if screen_now | grep -qF "Display more:"; then keys n; fi
        sleep 0.1
    done
    fail "the action menu did not come up"
}

command -v tmux >/dev/null || fail "tmux is not installed"
unset TMUX
export LC_ALL=C.UTF-8
# Nothing a journey starts may write into the user's own home: the tmux server, the programs
# and the shell left open after them get a home of their own, and that shell keeps no history.
JOURNEY_HOME=$(mktemp -d)
CLEANUP_DIRS+=("$JOURNEY_HOME")
export HOME="$JOURNEY_HOME" HISTFILE=/dev/null
unset XDG_DATA_HOME XDG_CONFIG_HOME
# The shell a journey's window keeps open once the program ended, to show its exit status.
JOURNEY_SHELL="exec env PS1='\$ ' HISTFILE=/dev/null bash --norc --noprofile -i"

# The menu program on the library home $1 in a new 80 x 25 session (more environment settings
# may follow as VAR=value), left at a shell without history when it ends.
start_menu() {
    local home=$1
    shift
    T new-session -d -s "$SESSION" -x 80 -y 25 \
        "sleep 0.5; env TERM=xterm-256color LUMENBROOK_HOME='$home' LUMENBROOK_SOUND=null $* '$BIN_DIR/KTX000'; echo menu-exit=\$?; $JOURNEY_SHELL" \
        || fail "tmux could not start a session"
}
# Row n of the screen.
row() { screen_now | sed -n "${1}p"; }

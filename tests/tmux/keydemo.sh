#!/usr/bin/env bash
# keydemo in a real terminal (tmux): the box and block glyphs, a colour, decoded keys, the
# too-small notice and a clean exit that gives the terminal back.
# Usage: bash keydemo.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: keydemo.sh BIN_DIR SOURCE_DIR}
DEMO="$BIN_DIR/keydemo"
NAME=keydemo
SESSION=demo
source "$(dirname "$0")/support/tmux_lib.sh"

# Waits until the line of the last key names it with its poll bytes.
expect_key() {
    local tmuxkey=$1 name=$2 bytes=$3
    T send-keys -t "$SESSION" "$tmuxkey"
    for _ in $(seq 1 50); do
        screen_now | grep -qE -- "Key: $name +Bytes: $bytes( |$)" && return 0
        sleep 0.1
    done
    fail "key $tmuxkey: expected \"Key: $name\" with bytes $bytes"
}

[ -x "$DEMO" ] || fail "no keydemo program at $DEMO"

# The shell around keydemo reports its exit status and keeps the pane open to show what the
# terminal looks like afterwards; kill-server ends it.
T new-session -d -s "$SESSION" -x 80 -y 25 \
    "env TERM=xterm-256color '$DEMO'; echo keydemo-exit=\$?; sleep 60" \
    || fail "tmux could not start a session"

wait_for "Lumenbrook key demo" "start-up"
scr=$(screen_now)
for g in ╔ ═ ╗ ║ ╚ ╝ ┌ ─ ┐ │ └ ┘ ▓ ▒ ░ █ ◄ ►; do
    grep -qF -- "$g" <<<"$scr" || fail "the glyph $g is missing"
done
first=$(head -n 1 <<<"$scr")
[[ $first == ╔═*"Lumenbrook key demo"*═╗ ]] || fail "the top of the frame is wrong: $first"

# Colours: the frame is bright white on blue (attribute 1F), the grid cell 4E yellow on red
# (red and blue change places between the adapter's numbers and ANSI's). tmux writes an SGR
# only where the colours change, so the red background is set earlier on the line.
colours=$(screen_now -e)
head -n 1 <<<"$colours" | grep -qE $'\e\\[97m\e\\[44m|\e\\[(97;44|44;97)m' \
    || fail "the frame is not bright white on blue"
line4e=$(grep -F "4E" <<<"$colours" | head -n 1)
grep -qE $'\e\\[(41|93;41)m.*\e\\[93m4E|\e\\[93;41m4E' <<<"$line4e" \
    || fail "the cell 4E is not yellow on red: $(cat -v <<<"$line4e")"

expect_key Up "Up" "00 48"
expect_key F1 "F1" "00 3B"
expect_key C-Up "Ctrl-Up" "00 8D"
expect_key BSpace "Backspace \\(8\\)" "08"
expect_key a "'a' \\(97\\)" "61"
expect_key Escape "Esc" "1B"

# A window one row short shows the notice instead of the screen, then the screen again.
T resize-window -t "$SESSION" -x 80 -y 24 || fail "tmux could not resize the window"
wait_for "80 x 25" "the too-small notice"
screen_now | grep -qF "╔" && fail "the screen is drawn although the window is too small"
T resize-window -t "$SESSION" -x 80 -y 25
wait_for "Lumenbrook key demo" "the repaint after the resize"
wait_for "Key: Esc" "the repaint after the resize"

# q leaves; the shell's screen is back and keydemo ended normally.
T send-keys -t "$SESSION" q
wait_for "keydemo-exit=0" "the exit"
screen_now | grep -qF "╔" && fail "the demo's screen is still shown after it ended"

echo "keydemo.sh: ok"
exit 0

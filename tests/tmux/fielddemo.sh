#!/usr/bin/env bash
# A real field in a real terminal (tmux): the edit keys as a user types them, the insert
# indicator, the Abort prompt, and what the field engine returns for each ending.
# Usage: bash fielddemo.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: fielddemo.sh BIN_DIR SOURCE_DIR}
DEMO="$BIN_DIR/fielddemo"
NAME=fielddemo
SESSION=field
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$DEMO" ] || fail "no fielddemo program at $DEMO"

T new-session -d -s "$SESSION" -x 80 -y 25 \
    "env TERM=xterm-256color LUMENBROOK_HOME='$HOME_DIR' LUMENBROOK_SOUND=null '$DEMO'; echo fielddemo-exit=\$?; sleep 60" \
    || fail "tmux could not start a session"
wait_for "Field: All" "start-up"

# Overtype "Hello" over the default, two left, Insert (the indicator shows), type X, Home,
# Delete, five right and Enter: the text before the cursor.
keys_literal Hello
keys Left Left IC
wait_for "[Insert]" "the insert indicator"
keys_literal X
wait_for "Field: HelXlo" "typing in insert mode"
keys Home DC Right Right Right Right Right Enter
wait_for " 1: z=[elXlo] zexit=0 zesc=0 zovr=0" "Enter after editing"

# Insert mode stays: "abc" goes in front of the default; Backspace as 127 and as 8 each
# remove the character under the cursor and step back; Tab is the next field.
keys_literal abc
keys BSpace C-h Tab
wait_for " 2: z=[a] zexit=3 zesc=0" "both Backspace codes and Tab"

keys BTab;  wait_for " 3: z=[All] zexit=2" "Shift-Tab"
keys PPage; wait_for " 4: z=[All] zexit=1" "PgUp"
keys NPage; wait_for " 5: z=[All] zexit=4" "PgDn"
keys Up;    wait_for " 6: z=[All] zexit=2" "Up"
keys Down;  wait_for " 7: z=[All] zexit=3" "Down"
keys Escape; sleep 0.2
wait_for " 8: z=[All] zexit=0 zesc=1" "Esc"
keys_literal q
keys F1
wait_for " 9: z=[q] zexit=0 zesc=0" "F1"

# The Abort key, then N: the prompt goes and the same field goes on.
keys_literal w
keys C-c
wait_for "Abort Program [Y/N/S/D/*]:" "the Abort prompt"
keys_literal n
sleep 0.2
screen_now | grep -qF "Abort Program" && fail "the Abort prompt did not go away after N"
keys End End
wait_for "z=[wAll" "the field after the Abort prompt"
screen_now | grep -qE "10: z=\[wAll +\] zexit=0" || fail "End twice must return the whole field"

# Insert is still on: Insert again turns it off and the indicator goes.
keys IC
sleep 0.2
screen_now | head -n 1 | grep -qF "[Insert]" && fail "the insert indicator stayed after Insert"

screen_now > "${FIELDDEMO_SNAPSHOT:-/dev/null}"
keys F10
wait_for "fielddemo-exit=0" "leaving with F10"
exit 0
